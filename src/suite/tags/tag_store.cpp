/*
 * Implements the tag store as one object, FileTagStore, that is at once the store, its dictionary
 * part and its data part, so both part getters hand back this. The whole tree is kept in memory:
 * Open loads or empties it, DefineObject appends definitions, objects are built in a pending map
 * and moved into the tree by AddObject, and Save encodes the tree and rewrites the file. An empty
 * m_path marks the store as closed, and calls made while closed give kTagFileNotOpened.
 */
#include "suite/tags/tag_store.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace zev::suite {
namespace {

// The year of today's date on the system clock, which is UTC; it goes into the header of the
// written file.
int currentYear() {
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return static_cast<int>(std::chrono::year_month_day(today).year());
}

// Identifiers count from 1 in each file; 0 means none.
template <typename Item>
std::uint32_t nextIdentifier(const std::vector<Item>& items) {
    // One more than the largest identifier, so an empty list gives 1 and identifiers 1, 2 and 5
    // give 6.
    std::uint32_t last = 0;
    for (const Item& item : items) {
        last = std::max(last, item.identifier);
    }
    return last + 1;
}

class FileTagStore final : public TagStore, public TagDictionaryPart, public TagDataPart {
  public:
    Result Open(const std::filesystem::path& path, std::uint32_t mode, TagOpen how) override {
        // Both checks and a failed read return before the assignments below, so a failing Open
        // leaves a store that was open as it was.
        if (mode != kTagFileType || path.empty()) {
            return kInvalidArgument;
        }
        TagFile tree;
        if (how == TagOpen::OpenExisting) {
            std::error_code error;
            // An error from exists counts as a missing file.
            if (!std::filesystem::exists(path, error)) {
                return kTagNoSuchFile;
            }
            try {
                tree = ReadTagFile(path);
            } catch (const TagFileError&) {
                return kTagNotATagFile;
            }
        }
        m_path = path;
        m_tree = std::move(tree);
        m_pending.clear();
        // Object identifiers continue after the largest one in the loaded file.
        m_nextObject = nextIdentifier(m_tree.objects);
        return kOk;
    }

    Result DictionaryPart(TagDictionaryPart*& part) override {
        part = isOpen() ? this : nullptr;
        return isOpen() ? kOk : kTagFileNotOpened;
    }

    Result DataPart(TagDataPart*& part) override {
        part = isOpen() ? this : nullptr;
        return isOpen() ? kOk : kTagFileNotOpened;
    }

    Result Save() override {
        if (!isOpen()) {
            return kTagFileNotOpened;
        }
        std::vector<std::uint8_t> bytes;
        try {
            // A list too long for a 16-bit count makes EncodeTagFile throw TagFileError, reported
            // here as kTagCannotAddFeature.
            bytes = EncodeTagFile(m_tree, currentYear());
        } catch (const TagFileError&) {
            return kTagCannotAddFeature;
        }
        // Truncation empties an existing file as soon as it opens, before the new bytes are
        // written.
        std::ofstream out(*m_path, std::ios::binary | std::ios::trunc);
        if (!out) {
            return kStgEAccessDenied;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        // A failed write may show only in the stream state after close, so the state is checked
        // last.
        return out ? kOk : kStgEMediumFull;
    }

    Result Close() override {
        // m_nextObject is left as it is; the next Open sets it again.
        m_path.reset();
        m_tree = {};
        m_pending.clear();
        return kOk;
    }

    Result DefineObject(const ObjectDefinition& definition, std::uint32_t& identifier) override {
        if (!isOpen()) {
            return kTagFileNotOpened;
        }
        if (!isConsistent(definition)) {
            return kInvalidArgument;
        }
        ObjectDefinition added = definition;
        // The caller's identifier is replaced by the next free one, so a reference, which
        // isConsistent checks against existing definitions, can target only a definition made
        // earlier and never the one being added.
        added.identifier = nextIdentifier(m_tree.definitions);
        identifier = added.identifier;
        m_tree.definitions.push_back(std::move(added));
        return kOk;
    }

    Result CreateObject(std::uint32_t definition, std::uint32_t& object) override {
        if (!isOpen()) {
            return kTagFileNotOpened;
        }
        if (!m_tree.definition(definition)) {
            return kTagCannotAddFeature;
        }
        // Identifiers are handed out at creation, so an object never added leaves a gap and added
        // objects may appear out of identifier order.
        object = m_nextObject++;
        TagObject& made = m_pending[object];
        made.identifier = object;
        made.definition = definition;
        return kOk;
    }

    Result SetNumber(std::uint32_t object, std::uint32_t attribute, double value) override {
        return setValue(object, attribute, value);
    }

    Result SetText(std::uint32_t object, std::uint32_t attribute, std::string_view value) override {
        return setValue(object, attribute, std::string(value));
    }

    Result SetSiteInformation(std::uint32_t object, std::uint32_t attribute,
                              const SiteInformation& value) override {
        return setValue(object, attribute, value);
    }

    Result Link(std::uint32_t object, std::uint32_t attribute, std::uint32_t linked) override {
        return setValue(object, attribute, ObjectLink{linked});
    }

    Result AddVertex(std::uint32_t object, std::uint8_t kind, const TagPoint& point) override {
        TagObject* pending = pendingObject(object);
        if (!pending) {
            return isOpen() ? kTagCannotAddFeature : kTagFileNotOpened;
        }
        pending->vertices.push_back({kind, point});
        return kOk;
    }

    Result AddObject(std::uint32_t object) override {
        const auto found = m_pending.find(object);
        if (found == m_pending.end()) {
            return isOpen() ? kTagCannotAddFeature : kTagFileNotOpened;
        }
        // Once moved out of m_pending the object is only in the tree, where the setters cannot
        // reach it, but Link can now name it.
        m_tree.objects.push_back(std::move(found->second));
        m_pending.erase(found);
        return kOk;
    }

  private:
    bool isOpen() const { return m_path.has_value(); }

    TagObject* pendingObject(std::uint32_t object) {
        const auto found = m_pending.find(object);
        return found == m_pending.end() ? nullptr : &found->second;
    }

    bool isConsistent(const ObjectDefinition& definition) const {
        std::set<std::uint32_t> numbers;
        for (const AttributeDefinition& attribute : definition.attributes) {
            if (!numbers.insert(attribute.number).second ||
                (attribute.kind == ValueKind::Reference && !m_tree.definition(attribute.target))) {
                return false;
            }
        }
        const bool siteAttributeDefined =
            definition.siteAttribute == 0 || numbers.contains(definition.siteAttribute);
        return siteAttributeDefined &&
               std::all_of(definition.scenario.begin(), definition.scenario.end(),
                           [&numbers](std::uint32_t number) { return numbers.contains(number); });
    }

    // Whether `value` may be stored under `attribute`: its kind matches, a text fits, a link
    // names an added object of the reference's target definition.
    bool fits(const AttributeDefinition& attribute, const AttributeValue& value) const {
        // Relies on the variant alternatives following ValueKind's order: a double is index 0,
        // matching Numeric.
        if (value.index() != static_cast<std::size_t>(attribute.kind)) {
            return false;
        }
        if (const auto* text = std::get_if<std::string>(&value)) {
            // The length is counted in bytes of the string.
            return text->size() <= attribute.textLength;
        }
        if (const auto* link = std::get_if<ObjectLink>(&value)) {
            // Only objects already added are searched, so an object cannot link to itself or to
            // another pending object.
            const TagObject* linked = m_tree.object(link->object);
            return linked && linked->definition == attribute.target;
        }
        return true;
    }

    Result setValue(std::uint32_t object, std::uint32_t attribute, AttributeValue value) {
        TagObject* pending = pendingObject(object);
        if (!pending) {
            return isOpen() ? kTagCannotAddFeature : kTagFileNotOpened;
        }
        const AttributeDefinition* defined =
            m_tree.definition(pending->definition)->attribute(attribute);
        if (!defined || !fits(*defined, value)) {
            return kInvalidArgument;
        }
        pending->attributes.push_back({attribute, std::move(value)});
        return kOk;
    }

    std::optional<std::filesystem::path> m_path;
    TagFile m_tree;
    std::map<std::uint32_t, TagObject> m_pending;  // made, not yet added
    std::uint32_t m_nextObject = 1;
};

}  // namespace

std::unique_ptr<TagStore> CreateTagStore() {
    return std::make_unique<FileTagStore>();
}

}  // namespace zev::suite
