// What the benchmark programs share in reporting their figures.
#pragma once

#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

// Prints the usual table and hands each benchmark's standing run to keep(): with repetitions its
// median, without them its single run. Failed runs are passed over. keep() may be called for a
// benchmark's repetitions before its median; the median comes last, so a figure kept under the
// benchmark's name ends as the median's.
class StandingRunReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.str();
            if (!median && medians.count(name)) continue;
            if (median) medians.insert(name);
            keep(run);
        }
    }

protected:
    virtual void keep(const Run& run) = 0;

private:
    std::set<std::string> medians;
};
