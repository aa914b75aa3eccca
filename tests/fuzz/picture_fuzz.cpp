// Reads arbitrary bytes as a picture the ways the screen's picture statements do: as a memo's
// bytes that LOAD_PICTURE puts into an image (the format found from the bytes), and as the
// file that PICTURE shows, named with the extension of a JPEG, a bitmap or none. The first
// byte chooses the way; the rest is the picture. Every input must be shown or left out
// without a crash, a leak or a sanitizer report.
#include <QApplication>
#include <QLabel>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "screen/pictures.h"

namespace {

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "picture_fuzz";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: libFuzzer ends the run with exit(), after Qt's own statics may be gone,
    // and an application torn down then crashes in its clean-up routines.
    static QApplication& app = *new QApplication(argc, argv);
    return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)Application();
    static const std::string folder = [] {
        char tmpl[] = "/tmp/qel-picture-fuzz-XXXXXX";
        return std::string(::mkdtemp(tmpl) ? tmpl : "/tmp");
    }();
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 3) == 0) {
        QLabel image;
        (void)qel::screen::LoadPictureBytes(image, bytes);
        return 0;
    }
    static const char* const kNames[] = {"", "/PICTURE.JPG", "/PICTURE.BMP", "/PICTURE"};
    const std::string file = folder + kNames[data[0] & 3];
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    qel::screen::TPictureImage image(nullptr, 0);
    (void)image.LoadFile(file, false);
    std::remove(file.c_str());
    return 0;
}
