// The truth of a synthesized log as JSON: options, model switches, one line per epoch
// (streamed while the log is made), the broadcast ephemerides and the faults injected.
#pragma once

#include <ostream>

#include "sim/synth/log_synth.h"

namespace zev::sim {

class TruthJsonWriter : public EpochObserver {
  public:
    // Writes the opening part (options and model) at once.
    TruthJsonWriter(std::ostream& out, const LogOptions& options);
    void epoch(const EpochTruth& truth) override;
    // Closes the document with the ephemerides, faults and counts.
    void finish(const LogSummary& summary);

  private:
    std::ostream& m_out;
    bool m_firstEpoch = true;
    bool m_withFix;  // the log has position blocks
};

}  // namespace zev::sim
