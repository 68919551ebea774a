#pragma once
/// An output stream that hands each finished line to a function: how the window reads what the
/// player core reports about each track. Several threads may write to it at once.

#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

class TLineStream : public std::ostream {
public:
    TLineStream();
    ~TLineStream() override;

    /// Where the lines go from now on (unset: they are dropped). The function runs on the writing
    /// thread, without the stream's lock held.
    void SetReceiver(std::function<void(const std::string&)> receiver);

private:
    class Buffer : public std::streambuf {
    public:
        void SetReceiver(std::function<void(const std::string&)> receiver);

    protected:
        int overflow(int c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

    private:
        void Take(const char* s, std::streamsize n);

        std::mutex fLock;
        std::string fLine;
        std::function<void(const std::string&)> fReceiver;
    };

    Buffer fBuffer;
};
