// A synthesis run kept in memory: the log's bytes, its summary and the truth of every epoch.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/synth/log_synth.h"

namespace zev::sim {

class Recorder : public EpochObserver {
  public:
    void epoch(const EpochTruth& truth) override { epochs.push_back(truth); }
    std::vector<EpochTruth> epochs;
};

struct Synthesized {
    std::vector<std::uint8_t> bytes;
    LogSummary summary;
    std::vector<EpochTruth> epochs;
};

inline Synthesized synthesize(const LogOptions& options) {
    std::ostringstream out;
    Recorder recorder;
    Synthesized run;
    run.summary = synthesizeLog(options, out, &recorder);
    const std::string s = out.str();
    run.bytes.assign(s.begin(), s.end());
    run.epochs = std::move(recorder.epochs);
    return run;
}

}  // namespace zev::sim
