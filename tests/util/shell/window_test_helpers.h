// Helpers of the window tests: widgets found by their text, modal dialogs acted on once shown.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace zev::util {

template <typename T>
T* findByText(const QWidget* window, const QString& text) {
    for (T* widget : window->findChildren<T*>()) {
        if (widget->text() == text) {
            return widget;
        }
    }
    ADD_FAILURE() << "no widget with the text " << text.toStdString();
    return nullptr;
}

// Acts on the next modal dialog of type T once it is shown; the caller then opens it.
template <typename T>
void whenModalShows(std::function<void(T*)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            poll->stop();
            act(dialog);
        }
    });
    poll->start(10);
}

}  // namespace zev::util
