// File trees carried inside the executable (generated at build time from
// static/ and ui/).
#pragma once

#include <cstddef>
#include <string_view>

namespace kvhost {

struct EmbeddedFile {
    std::string_view path;  // relative, '/' separated
    std::string_view data;
};

struct EmbeddedTree {
    const EmbeddedFile* files;
    size_t count;

    const EmbeddedFile* find(std::string_view path) const {
        for (size_t i = 0; i < count; ++i)
            if (files[i].path == path) return &files[i];
        return nullptr;
    }
};

const EmbeddedTree& staticTree();
const EmbeddedTree& uiTree();

}  // namespace kvhost
