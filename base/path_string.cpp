/*
 * Cuts paths at their last slash and last dot, both found through last_of. Where an extension is
 * added, replaced or removed, the two positions are compared so that a dot in a folder name is not
 * taken for the extension mark.
 */
#include <base/path_string.h>

namespace {

// The position of the last c, or -1 when there is none: below every real position, so that
// "dot > separator" means the dot lies inside the last component.
long last_of(const std::string& text, char c) {
    size_t pos = text.rfind(c);
    return pos == std::string::npos ? -1 : long(pos);
}

} // namespace

std::string add_ext(const std::string& path, const std::string& ext) {
    if (last_of(path, '.') > last_of(path, '/'))
        return path;
    return path + "." + ext;
}

std::string reext(const std::string& path, const std::string& ext) {
    long d = last_of(path, '.');
    std::string result = d > last_of(path, '/') ? path.substr(0, size_t(d) + 1) : path + ".";
    return result + ext;
}

std::string extract_file_body(const std::string& path) {
    size_t start = size_t(last_of(path, '/') + 1);
    long d = last_of(path, '.');
    // A leading dot counts as the mark too: "/a/.rc" has start 3 and d 3, which gives an empty
    // body.
    size_t end = d >= long(start) ? size_t(d) : path.size();
    return path.substr(start, end - start);
}

std::string extract_file_ext(const std::string& path) {
    long d = last_of(path, '.');
    return d < 0 ? std::string() : path.substr(size_t(d) + 1);
}

std::string extract_file_folder_path_kernel(const std::string& path, int withSeparator) {
    long s = last_of(path, '/');
    if (s < 0)
        return std::string();
    // For "/a/b" s is 2, so withSeparator 0 gives "/a" and 1 gives "/a/". For "/b" s is 0, and it
    // takes a positive withSeparator to keep the root slash.
    long count = s + withSeparator;
    if (count <= 0)
        return std::string();
    return path.substr(0, size_t(count));
}

std::string extract_file_name(const std::string& path) {
    return path.substr(size_t(last_of(path, '/') + 1));
}

std::string trim(const std::string& str) {
    size_t i = str.find_first_not_of(" \t");
    if (i == std::string::npos)
        return std::string();
    size_t j = str.find_last_not_of(" \t");
    return str.substr(i, j - i + 1);
}
