#include "install/payload_tree.h"

#include <map>
#include <string>

#include "archive/enclosed_name.h"
#include "archive/zip_reader.h"
#include "platform/comparison_key.h"
#include "platform/text.h"

namespace tessaly {
namespace {

// Collects the entries by their names' keys, one name at a time, so that the
// map's order puts a folder right before what it holds.
class TreeBuilder {
public:
    void add(const std::wstring& relative, bool folder) {
        std::vector<std::string> keys;
        std::wstring spelt;  // the path as the folders above were first named
        std::size_t start = 0;
        while (true) {
            const std::size_t end = relative.find(L'\\', start);
            const bool last = end == std::wstring::npos;
            const std::wstring name = relative.substr(start, last ? std::wstring::npos : end - start);
            const std::wstring path = spelt.empty() ? name : spelt + L'\\' + name;
            keys.push_back(comparison_key(name));
            auto [at, added] = entries_.try_emplace(keys, TreeEntry{path, !last || folder});
            spelt = at->second.relative;
            if (last) return;
            start = end + 1;
        }
    }

    std::vector<TreeEntry> entries() const {
        std::vector<TreeEntry> tree;
        tree.reserve(entries_.size());
        for (const auto& [keys, entry] : entries_) tree.push_back(entry);
        return tree;
    }

private:
    std::map<std::vector<std::string>, TreeEntry> entries_;
};

}  // namespace

std::vector<TreeEntry> payload_tree(const std::vector<std::string>& entry_names) {
    TreeBuilder builder;
    for (const std::string& name : entry_names) {
        const auto relative = enclosed_relative_path(to_utf16(name));
        if (relative && !relative->empty()) builder.add(*relative, names_a_folder(name));
    }
    return builder.entries();
}

}  // namespace tessaly
