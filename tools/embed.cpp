// Build-time tool: writes a C++ source that carries a folder's files.
// usage: embed <output.cpp> <function-name> <root-folder> <file>...
// Each file is named by its path relative to root, with '/' separators.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: embed <output.cpp> <function> <root> <file>...\n");
        return 2;
    }
    std::string root = argv[3];
    if (!root.empty() && root.back() != '/') root += '/';
    std::string out;
    out += "// Generated at build time. Do not edit.\n#include \"host/embedded.h\"\n\nnamespace kvhost {\nnamespace {\n";
    std::vector<std::pair<std::string, size_t>> files;
    for (int i = 4; i < argc; ++i) {
        std::string path = argv[i];
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "embed: cannot read %s\n", path.c_str());
            return 1;
        }
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string rel = path.rfind(root, 0) == 0 ? path.substr(root.size()) : path;
        for (auto& c : rel)
            if (c == '\\') c = '/';
        size_t idx = files.size();
        out += "const unsigned char f" + std::to_string(idx) + "[] = {";
        for (size_t k = 0; k < data.size(); ++k) {
            if (k % 24 == 0) out += "\n";
            out += std::to_string(static_cast<unsigned char>(data[k]));
            out += ',';
        }
        out += "0};\n";
        files.emplace_back(rel, data.size());
    }
    out += "const EmbeddedFile files[] = {\n";
    for (size_t i = 0; i < files.size(); ++i) {
        std::string name;
        for (char c : files[i].first) {
            if (c == '"' || c == '\\') name += '\\';
            name += c;
        }
        out += "    {\"" + name + "\", std::string_view(reinterpret_cast<const char*>(f" + std::to_string(i) + "), " +
               std::to_string(files[i].second) + ")},\n";
    }
    if (files.empty()) out += "    {\"\", std::string_view()},\n";
    out += "};\n}  // namespace\n\nconst EmbeddedTree& " + std::string(argv[2]) + "() {\n";
    out += "    static const EmbeddedTree tree{files, " + std::to_string(files.size()) + "};\n    return tree;\n}\n\n}  // namespace kvhost\n";
    std::ofstream o(argv[1], std::ios::binary);
    o << out;
    return o ? 0 : 1;
}
