// Windows: the outside port library "io.dll" and its two exports, loaded with the object.
// Without the library (or either export) no port is reachable and errorText() says so.
#include <windows.h>

#include "platform/portio/port_io.h"

namespace zev::platform {

namespace {

using PortOutFunction = void(__stdcall*)(std::uint16_t address, std::uint8_t value);
using PortInFunction = std::uint8_t(__stdcall*)(std::uint16_t address);

// Casts through void* to give GetProcAddress's generic pointer the exact function type; a missing
// export comes out as nullptr.
template <typename Function>
Function exported(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

class IoLibraryPortIo : public PortIo {
  public:
    // The library is loaded here and freed in the destructor. If loading fails, the error text is
    // set and both function pointers stay null.
    IoLibraryPortIo() : m_library(LoadLibraryW(L"io.dll")) {
        if (m_library == nullptr) {
            m_errorText = "io.dll cannot be loaded";
            return;
        }
        m_portOut = exported<PortOutFunction>(m_library, "PortOut");
        m_portIn = exported<PortInFunction>(m_library, "PortIn");
        // The two exports are needed together. If either is missing, both pointers are cleared so
        // the object acts as if no port exists, while the library stays loaded until destruction.
        if (m_portOut == nullptr || m_portIn == nullptr) {
            m_errorText = "io.dll lacks PortOut or PortIn";
            m_portOut = nullptr;
            m_portIn = nullptr;
        }
    }
    ~IoLibraryPortIo() override {
        if (m_library != nullptr) {
            FreeLibrary(m_library);
        }
    }
    // Copying is deleted because two copies would free the same module.
    IoLibraryPortIo(const IoLibraryPortIo&) = delete;
    IoLibraryPortIo& operator=(const IoLibraryPortIo&) = delete;

    // Without the exports a write is dropped silently, and a read returns kNoPortValue, as an open
    // bus would.
    void PortOut(std::uint16_t address, std::uint8_t value) override {
        if (m_portOut != nullptr) {
            m_portOut(address, value);
        }
    }
    std::uint8_t PortIn(std::uint16_t address) override {
        return m_portIn != nullptr ? m_portIn(address) : kNoPortValue;
    }
    std::string errorText() const override { return m_errorText; }

  private:
    HMODULE m_library;
    PortOutFunction m_portOut = nullptr;
    PortInFunction m_portIn = nullptr;
    std::string m_errorText;
};

}  // namespace

std::unique_ptr<PortIo> makeSystemPortIo() {
    return std::make_unique<IoLibraryPortIo>();
}

}  // namespace zev::platform
