// The tag store: the suite's component that keeps feature tags in a ".TAG" file. The
// converter reaches it only through these interfaces, as it would reach the suite's own
// component; every call returns a result code (negative: failure, the tree is left as it was).
//
// A store opens (or creates) one file, gives its dictionary part, where object definitions are
// made, and its data part, where objects are made, given their attributes and vertex records
// and added in order; Save writes the whole file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "suite/results/results.h"
#include "suite/tags/tag_file.h"

namespace zev::suite {

enum class TagOpen {
    CreateNew,     // start an empty file, replacing an older one when saved
    OpenExisting,  // read the file; kTagNoSuchFile when missing, kTagNotATagFile when unreadable
};

class TagDictionaryPart {
  public:
    virtual ~TagDictionaryPart() = default;
    // Adds `definition` (its identifier is ignored) and gives the identifier it receives.
    // Attribute numbers must be unique; the scenario and the site attribute name defined
    // attributes; a reference targets an existing definition.
    virtual Result DefineObject(const ObjectDefinition& definition, std::uint32_t& identifier) = 0;
    virtual Result Save() = 0;
    virtual Result Close() = 0;
};

class TagDataPart {
  public:
    virtual ~TagDataPart() = default;
    // A new object of `definition`, not yet in the data part.
    virtual Result CreateObject(std::uint32_t definition, std::uint32_t& object) = 0;
    // Attribute values of an object not yet added; the attribute must be defined for the
    // object's definition with the value's kind (a text at most its length).
    virtual Result SetNumber(std::uint32_t object, std::uint32_t attribute, double value) = 0;
    virtual Result SetText(std::uint32_t object, std::uint32_t attribute,
                           std::string_view value) = 0;
    virtual Result SetSiteInformation(std::uint32_t object, std::uint32_t attribute,
                                      const SiteInformation& value) = 0;
    // Links `linked`, an object already in the data part of the reference's target definition.
    virtual Result Link(std::uint32_t object, std::uint32_t attribute, std::uint32_t linked) = 0;
    virtual Result AddVertex(std::uint32_t object, std::uint8_t kind, const TagPoint& point) = 0;
    // Appends the object to the data part; it can no longer be changed.
    virtual Result AddObject(std::uint32_t object) = 0;
};

class TagStore {
  public:
    virtual ~TagStore() = default;
    // `mode` is the data-file type, kTagFileType.
    virtual Result Open(const std::filesystem::path& path, std::uint32_t mode, TagOpen how) = 0;
    virtual Result DictionaryPart(TagDictionaryPart*& part) = 0;
    virtual Result DataPart(TagDataPart*& part) = 0;
    // Writes the whole tree to the file.
    virtual Result Save() = 0;
    // Forgets the file and every object not added.
    virtual Result Close() = 0;
};

// The store that writes the file format of tag_file.h.
std::unique_ptr<TagStore> CreateTagStore();

}  // namespace zev::suite
