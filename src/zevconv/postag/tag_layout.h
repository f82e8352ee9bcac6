// What the converter's tag file holds, for its writer and for the programs that read the file
// back: the kinds and categories of the object definitions, the attribute numbers and the kinds
// of vertex records.
#pragma once

#include <cstdint>

namespace zev::conv::tag_layout {

// Definitions: the attribute records' and the features' (kind by the feature's event code).
inline constexpr std::uint32_t kAttributesKind = 1;
inline constexpr std::uint32_t kAttributesCategory = 4;
inline constexpr std::uint32_t kFeatureCategory = 0;
inline constexpr std::uint32_t kVertexKind = 1;  // a single vertex (64)
inline constexpr std::uint32_t kPointKind = 2;   // 5
inline constexpr std::uint32_t kSiteKind = 4;    // 129
inline constexpr std::uint32_t kLineKind = 7;    // 9
inline constexpr std::uint32_t kAreaKind = 9;    // 17

// Attributes of an attribute record.
inline constexpr std::uint32_t kAttributeCounter = 33010;
inline constexpr std::uint32_t kAttributeName = 33011;
inline constexpr std::uint32_t kAttributeValue = 33012;
// Attributes of a feature; a site has its site information instead of counter and height.
inline constexpr std::uint32_t kFeatureCounter = 33000;
inline constexpr std::uint32_t kFeatureAntennaHeight = 33001;
inline constexpr std::uint32_t kFeatureAttributes = 33002;  // links to attribute records
inline constexpr std::uint32_t kSiteInformation = 0x7FFFFFFF;

// Vertex records: a point's position (stamps 1 and 3 its start, 2 and 4 its end); a line's
// start or walked vertex, its end, a nested segment's start (its end is the next record).
inline constexpr std::uint8_t kPointVertex = 0;
inline constexpr std::uint8_t kLineVertex = 1;
inline constexpr std::uint8_t kLineEndVertex = 2;
inline constexpr std::uint8_t kSegmentStartVertex = 3;

}  // namespace zev::conv::tag_layout
