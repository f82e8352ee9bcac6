// The checks of the tag collector's features before they are written: a feature that the log
// left without the vertices it needs is completed from its own or its end's, and one that
// cannot be is dropped.
#pragma once

#include "zevconv/postag/feature_tree.h"

namespace zev::conv {

// Whether `feature` can be written; completes it where the log left gaps.
bool completeFeature(Feature& feature);

}  // namespace zev::conv
