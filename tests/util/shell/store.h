// The utility's settings store as the tests see it: emptied before each test, read raw.
#pragma once

#include "platform/settings.h"

#include <QVariant>

namespace zev::util::test {

inline void clearStore() {
    auto store = platform::openUserStore(QStringLiteral("Norvath"));
    store->clear();
    store->sync();
}

inline QVariant rawValue(const QString& name) {
    return platform::openUserStore(QStringLiteral("Norvath"))->value(name);
}

inline void writeRaw(const QString& name, const QString& text) {
    auto store = platform::openUserStore(QStringLiteral("Norvath"));
    store->setValue(name, text);
    store->sync();
}

}  // namespace zev::util::test
