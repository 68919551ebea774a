/*
 * Compares names and paths so that numbers sort by value. The path order cuts both paths into
 * components and walks them level by level, handing each pair to the name comparison; the first
 * difference decides, and plain byte order settles what is left.
 */
#include <host/natural_order.h>

#include <vector>

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Empty parts are dropped: "a//b/" gives "a" and "b", while "/" gives nothing.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > start) {
            parts.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    return parts;
}

} // namespace

int natural_compare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            // Leading zeros carry no value; the longer run of significant digits is the larger number.
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == '0') {
                si++;
            }
            while (sj < b.size() && b[sj] == '0') {
                sj++;
            }
            size_t ei = si, ej = sj;
            while (ei < a.size() && is_digit(a[ei])) {
                ei++;
            }
            while (ej < b.size() && is_digit(b[ej])) {
                ej++;
            }
            // No run is converted to an integer, so a long one cannot overflow. For "Track 2" and
            // "Track 010" the runs left are "2" and "10": one digit against two, so -1. With equal
            // lengths, byte order is numeric order.
            if (ei - si != ej - sj) {
                return ei - si < ej - sj ? -1 : 1;
            }
            int digits = a.compare(si, ei - si, b, sj, ej - sj);
            if (digits != 0) {
                return digits;
            }
            i = ei;
            j = ej;
            continue;
        }
        // Unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
        const unsigned char x = static_cast<unsigned char>(fold(a[i]));
        const unsigned char y = static_cast<unsigned char>(fold(b[j]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
        i++;
        j++;
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    // Here the names differ at most in case and leading zeros. "Track 01" and "Track 1" fall to
    // their bytes, '0' before '1', which gives -1.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool natural_path_less(const std::string& a, const std::string& b) {
    const std::vector<std::string> left = components(a);
    const std::vector<std::string> right = components(b);
    for (size_t i = 0; i < left.size() && i < right.size(); i++) {
        const bool leftFile = i + 1 == left.size();
        const bool rightFile = i + 1 == right.size();
        if (leftFile != rightFile) {
            // At this level one is a file and the other lies in a sub-folder: the file comes first.
            return leftFile;
        }
        int order = natural_compare(left[i], right[i]);
        if (order != 0) {
            return order < 0;
        }
    }
    // The sizes can differ here only when one path has no components, as with "" or "/"; otherwise
    // the loop has returned at the shorter path's last component.
    if (left.size() != right.size()) {
        return left.size() < right.size();
    }
    return a < b;
}
