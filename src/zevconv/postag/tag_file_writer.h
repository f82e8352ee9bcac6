// The writing of the tag collector's checked features through the tag store into the ".TAG"
// file: a dictionary of object definitions (the attribute records', one per feature name and
// kind, the sites'), then one object per feature with its vertices and attribute records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "suite/tags/tag_store.h"
#include "zevconv/errors/errors.h"
#include "zevconv/postag/feature_tree.h"
#include "zevconv/progress/wait.h"

namespace zev::conv {

class TagFileWriter {
  public:
    using StoreFactory = std::function<std::unique_ptr<zev::suite::TagStore>()>;

    TagFileWriter(std::filesystem::path tagPath, StoreFactory createStore)
        : m_tagPath(std::move(tagPath)), m_createStore(std::move(createStore)) {}

    // Creates the file with its dictionary (the site entry added when missing); each entry
    // learns its definition. The dictionary must outlive the writer. 0 or the store's negative
    // result.
    Result writeDictionary(std::vector<DictionaryEntry>& dictionary);
    // Writes `features` (checked, of the dictionary's names) into the file, moving `progress`
    // from `startPercent` to `endPercent`. 0 or the store's negative result.
    Result writeFeatures(const std::list<Feature>& features, VWaitAbstract& progress,
                         int startPercent, int endPercent);

  private:
    std::uint32_t definitionFor(const Feature& feature) const;
    // The feature's object with its attributes and linked attribute records, not yet added.
    std::uint32_t createObject(zev::suite::TagDataPart& data, const Feature& feature) const;
    void writePoint(zev::suite::TagDataPart& data, const Feature& feature) const;
    void writeLine(zev::suite::TagDataPart& data, const Feature& feature) const;

    std::filesystem::path m_tagPath;
    StoreFactory m_createStore;
    std::unique_ptr<zev::suite::TagStore> m_store;
    const std::vector<DictionaryEntry>* m_dictionary = nullptr;
    std::uint32_t m_attributesDefinition = 0;
};

}  // namespace zev::conv
