/*
 * Finds the GIS module beside the running program by resolving /proc/self/exe, opens it with
 * dlopen and calls its entry function to get the table. gisModule keeps the result in a
 * function-local static, so the load happens once. Each failure becomes an ExportError that names
 * the module file and the reason.
 */
#include "cli/gis_module_loader.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>

namespace zev::cli {

namespace {

namespace fs = std::filesystem;

const exporter::GisModule& loadModule() {
    const auto cannotLoad = [](const std::string& why) {
        return exporter::ExportError(
            fmt::format("cannot load {}: {}", exporter::kGisModuleFile, why));
    };
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        throw cannotLoad("the program's folder is unknown: " + error.message());
    }
    const fs::path module = program.parent_path() / exporter::kGisModuleFile;
    // Never closed: the table's functions are called until the process ends.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw cannotLoad(dlerror());
    }
    const auto entry =
        reinterpret_cast<exporter::GisModuleEntry>(dlsym(handle, exporter::kGisModuleEntry));
    if (entry == nullptr) {
        throw cannotLoad(
            fmt::format("{} has no entry {}", module.string(), exporter::kGisModuleEntry));
    }
    return *entry();
}

}  // namespace

const exporter::GisModule& gisModule() {
    // If loadModule throws, the static stays uninitialised and the next call tries the load again.
    static const exporter::GisModule& module = loadModule();
    return module;
}

}  // namespace zev::cli
