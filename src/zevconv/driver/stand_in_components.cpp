/*
 * Hands the observation pass the suite's own raw log reader and project writer through
 * SuiteComponents. Any held log bytes are passed on to each reader it creates.
 */
#include "zevconv/driver/stand_in_components.h"

#include "gnss/week.h"
#include "suite/project/project_writer.h"
#include "suite/rawlog/raw_log_reader.h"

namespace zev::conv {
namespace {

class StandIns final : public SuiteComponents {
  public:
    explicit StandIns(std::optional<suite::HeldLog> heldLog) : m_heldLog(heldLog) {}

    suite::Result CreateRawLogReader(std::unique_ptr<suite::RawLogReader>& reader) override {
        return suite::guarded([&] {
            // Each reader gets gnss::MinimumWeek() and the held log, if one is set.
            reader = suite::CreateRawLogReader(gnss::MinimumWeek(), m_heldLog);
            return suite::kOk;
        });
    }

    suite::Result CreateProjectWriter(std::unique_ptr<suite::ProjectWriter>& writer) override {
        return suite::guarded([&] {
            writer = suite::CreateProjectWriter();
            return suite::kOk;
        });
    }

  private:
    std::optional<suite::HeldLog> m_heldLog;
};

}  // namespace

std::unique_ptr<SuiteComponents> StandInComponents(std::optional<suite::HeldLog> heldLog) {
    return std::make_unique<StandIns>(heldLog);
}

}  // namespace zev::conv
