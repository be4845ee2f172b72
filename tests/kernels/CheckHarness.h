// What the kernel checks share: the verdicts of one run, random numbers,
// and the timing of a form against the reference.
#ifndef QM_TESTS_KERNELS_CHECKHARNESS_H
#define QM_TESTS_KERNELS_CHECKHARNESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

class Checks {
public:
    Checks(bool bench, std::uint32_t seed) : bench_(bench), rng_(seed) {}

    bool Bench() const { return bench_; }
    std::mt19937& Rng() { return rng_; }
    int Failures() const { return failures_; }

    // One line per kernel and form: OK, or the first case that failed.
    void Verdict(const std::string& kernel, const std::string& form, const std::string& failure,
                 const std::string& note = std::string())
    {
        if (failure.empty()) {
            std::printf(" - %-8s %-10s OK%s%s\n", kernel.c_str(), form.c_str(), note.empty() ? "" : "  ", note.c_str());
        } else {
            ++failures_;
            std::printf(" - %-8s %-10s FAILED: %s\n", kernel.c_str(), form.c_str(), failure.c_str());
        }
    }

    // The best of several timings of work, in nanoseconds per unit, for the
    // form and for the reference, and the reference's time over the form's.
    template <class Form, class Reference>
    void Time(const std::string& kernel, const std::string& form, const char* unit, double units, Form runForm,
              Reference runReference)
    {
        const double ours = Best(runForm) / units;
        const double reference = Best(runReference) / units;
        std::printf("   %-8s %-10s %8.3f ns/%s   reference %8.3f ns/%s   %6.2f x\n", kernel.c_str(), form.c_str(), ours,
                    unit, reference, unit, reference / ours);
    }

private:
    template <class Work>
    static double Best(Work work)
    {
        constexpr int kRounds = 7, kRepeats = 20;
        double best = 1e300;
        for (int r = 0; r < kRounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRepeats; ++i)
                work();
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count() / kRepeats);
        }
        return best;
    }

    bool bench_;
    std::mt19937 rng_;
    int failures_ = 0;
};

// The lengths and starts every form meets: each length up to 40 from each
// start below `starts` (misaligned), and a long odd one. The first failure
// check(start, count) answers, or an empty text.
template <class Case>
std::string ForEachWindow(std::size_t starts, Case check)
{
    std::string failure;
    for (std::size_t start = 0; start < starts && failure.empty(); ++start) {
        for (std::size_t count = 0; count <= 40 && failure.empty(); ++count)
            failure = check(start, count);
        if (failure.empty())
            failure = check(start, 4103);
    }
    return failure;
}

// The first element where got differs from want, said with `what`, or an
// empty text.
template <class T>
std::string FirstDifference(const std::vector<T>& got, const std::vector<T>& want, const std::string& what)
{
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::memcmp(&got[i], &want[i], sizeof(T)) != 0)
            return what + ": element " + std::to_string(i) + " is " + std::to_string(got[i]) + ", the reference's " +
                std::to_string(want[i]);
    }
    return std::string();
}

// check(form, reference) for every vector form of one kernel (forms best
// first, the reference last), or a line saying that this machine has none.
template <class Forms, class Check>
void ForEachVectorForm(const Forms& forms, const char* name, Checks& checks, Check check)
{
    if (forms.size() == 1)
        checks.Verdict(name, "reference", std::string(), "(no vector form on this machine)");
    for (std::size_t f = 0; f + 1 < forms.size(); ++f)
        check(forms[f], forms.back());
}

// Each kernel's checks.
void CheckResample(Checks& checks);
void CheckUnpack(Checks& checks);
void CheckVolume(Checks& checks);
void CheckMix(Checks& checks);
// The composition library's: the dissolve, the fade, the luma wipe's
// blend, the scaling's row mix.
void CheckCompose(Checks& checks);

#endif // QM_TESTS_KERNELS_CHECKHARNESS_H
