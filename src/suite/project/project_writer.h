// The suite's project writer as this system builds it: the project file (output stem + ".GPS",
// through TGerantFichierProjet) naming an observation file (".OBS") and an orbit file (".ORB")
// in the data-file container. Processing information goes into the project file at the commit.
#pragma once

#include <memory>

#include "suite/components/components.h"

namespace zev::suite {

std::unique_ptr<ProjectWriter> CreateProjectWriter();

}  // namespace zev::suite
