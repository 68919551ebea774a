// Run by the resource message tests on a copy with resources appended: fetches the message named
// by its argument from the application's own resources and prints its command code and "text".

#include <base/TRsrcMsg.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    vornak::TRsrcMsg source;
    BMessage message;
    if (!source.GetMessage(argv[1], &message, nullptr)) {
        printf("none\n");
        return 1;
    }
    const char* text = "";
    message.FindString("text", &text);
    printf("%c%c%c%c %s\n", char(message.what >> 24), char(message.what >> 16), char(message.what >> 8),
           char(message.what), text);
    return 0;
}
