// Runs as an application with the signature given as its argument and prints what
// vornak::get_icons hands out: "<result> <large sum> <large first> <small sum> <small first>".
// Its copies carry icon resources appended by the test, since a program's own resources are read
// from its executable.

#include <base/window_helpers.h>

#include <app/Application.h>
#include <interface/Bitmap.h>

#include <cstdio>

namespace {

void print_bitmap(const BBitmap* bitmap) {
    unsigned long sum = 0;
    const auto* bits = static_cast<const unsigned char*>(bitmap->Bits());
    for (int32 i = 0; i < bitmap->BitsLength(); i++)
        sum += bits[i];
    printf(" %lu %u", sum, unsigned(bits[0]));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    BApplication app(argv[1]);
    BBitmap* large = nullptr;
    BBitmap* small = nullptr;
    int32 result = vornak::get_icons(&large, &small);
    printf("%d", int(result));
    if (large != nullptr && small != nullptr) {
        print_bitmap(large);
        print_bitmap(small);
    }
    printf("\n");
    delete large;
    delete small;
    return 0;
}
