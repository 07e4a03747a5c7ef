#pragma once

#include <QGuiApplication>
#include <cstdlib>

namespace tarvex::test {

// A GUI application on the offscreen platform for tests that draw (fonts, images,
// PDFs), unless this process made an application already.
inline void UseOffscreenGui() {
    if (QCoreApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "tarvex-tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}

}  // namespace tarvex::test
