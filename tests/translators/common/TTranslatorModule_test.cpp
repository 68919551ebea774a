// A translator's module loaded at the first request that needs it: a load that fails for want of a
// descriptor is told as that and tried again, so that the requests after it get their library.

#include <translators/common/TTranslatorModule.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(TranslatorModule, ALoadThatRanOutOfDescriptorsIsToldAndTriedAgain) {
    TTranslatorModule module(MODULE_NAME, MODULE_SYMBOL);
    EXPECT_EQ(module.Loaded(), nullptr);
    // Every descriptor the process may have in use, below a limit of its own.
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    TArchiveFailure failure;
    EXPECT_EQ(module.Symbol(&failure), nullptr);
    EXPECT_EQ(failure.cause, kCauseNoDescriptors) << failure.detail;
    EXPECT_EQ(module.Loaded(), nullptr);
    for (int fd : taken)
        close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    void* symbol = module.Symbol();
    EXPECT_NE(symbol, nullptr);
    EXPECT_EQ(module.Loaded(), symbol);
}

TEST(TranslatorModule, AModuleThatIsNotThereIsToldInTheLoadersWords) {
    TTranslatorModule module("libkestrune_no_such_module.so", MODULE_SYMBOL);
    TArchiveFailure failure;
    EXPECT_EQ(module.Symbol(&failure), nullptr);
    EXPECT_NE(failure.detail.find("libkestrune_no_such_module.so"), std::string::npos) << failure.detail;
}

} // namespace
