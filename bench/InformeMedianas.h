#pragma once
// The usual console report of a benchmark run, keeping the median of every benchmark so that
// the program can print its ratios against the goal at the end. Medians are kept by function
// name and, for benchmarks with arguments, by "name/arguments" too; wall clock in m_medianas,
// processor time in m_cpu, both in the benchmark's time unit.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class InformeMedianas : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median" || r.error_occurred)
        continue;
      const std::string& nombre = r.run_name.function_name;
      m_medianas[nombre] = r.GetAdjustedRealTime();
      m_cpu[nombre] = r.GetAdjustedCPUTime();
      if (!r.run_name.args.empty()) {
        m_medianas[nombre + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        m_cpu[nombre + "/" + r.run_name.args] = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  std::map<std::string, double> m_medianas;
  std::map<std::string, double> m_cpu;
};
