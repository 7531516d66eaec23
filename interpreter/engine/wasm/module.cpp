/*
 * Serializes a Module into the WebAssembly binary format and appends instructions to a Body. A
 * length or count goes in front of what it measures, so sections and bodies are first built in
 * buffers of their own. Body's methods append in call order, and writeModule copies type and
 * function indices as they stand, so callers must have them settled through typeOf and
 * functionIndex first.
 */
#include "interpreter/engine/wasm/module.h"

#include <algorithm>

namespace pellith::interpreter::wasm {
namespace {

// The sections, in the order the format wants them.
enum class Section : uint8_t { Type = 1, Import = 2, Function = 3, Export = 7, Code = 10 };
enum class ExternalKind : uint8_t { Function = 0, Memory = 2 };
constexpr uint8_t kFunctionTypeForm = 0x60;

// Unsigned LEB128: seven bits a byte, lowest first, the high bit set while more follow. 300
// becomes 0xAC 0x02, and 0 still takes one byte because the test comes last.
void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    do {
        uint8_t byte = v & 0x7F;
        v >>= 7;
        if (v != 0) byte |= 0x80;
        out.push_back(byte);
    } while (v != 0);
}

void appendS64(std::vector<uint8_t>& out, int64_t v) {
    for (;;) {
        const uint8_t byte = v & 0x7F;
        v >>= 7;  // arithmetic: the sign stays
        // The reader extends the sign from bit 6 of the last byte, so the rest must be all sign
        // and agree with that bit. 64 leaves v at 0 but has bit 6 set, so it needs a second byte
        // (0xC0 0x00); a lone 0x40 would read as -64.
        const bool done = (v == 0 && (byte & 0x40) == 0) || (v == -1 && (byte & 0x40) != 0);
        out.push_back(done ? byte : byte | 0x80);
        if (done) return;
    }
}

void appendName(std::vector<uint8_t>& out, const std::string& name) {
    appendU32(out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

void appendTypes(std::vector<uint8_t>& out, const std::vector<Type>& types) {
    appendU32(out, static_cast<uint32_t>(types.size()));
    for (const Type t : types) out.push_back(static_cast<uint8_t>(t));
}

// A section: its id, its size, its content.
void appendSection(std::vector<uint8_t>& out, Section id, const std::vector<uint8_t>& content) {
    out.push_back(static_cast<uint8_t>(id));
    appendU32(out, static_cast<uint32_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
}

// A body's locals as runs of one type, then its code.
std::vector<uint8_t> encodeBody(const Body& body) {
    std::vector<uint8_t> out;
    std::vector<std::pair<uint32_t, Type>> runs;
    for (const Type t : body.locals) {
        // Only neighbours merge, since local indices follow the order of declaration: I32, I32,
        // I64, I32 becomes three runs of 2, 1 and 1.
        if (!runs.empty() && runs.back().second == t)
            ++runs.back().first;
        else
            runs.push_back({1, t});
    }
    appendU32(out, static_cast<uint32_t>(runs.size()));
    for (const auto& [count, type] : runs) {
        appendU32(out, count);
        out.push_back(static_cast<uint8_t>(type));
    }
    out.insert(out.end(), body.code.begin(), body.code.end());
    out.push_back(static_cast<uint8_t>(Op::End));
    return out;
}

// The log2 of an access's size, its natural alignment.
uint32_t alignmentOf(Op access) {
    // The default is for four-byte accesses. An access of another size needs its own case:
    // validation rejects an alignment above the natural one.
    switch (access) {
        case Op::I32Load16U:
        case Op::I32Store16: return 1;
        case Op::I64Load:
        case Op::I64Store: return 3;
        default: return 2;
    }
}

}  // namespace

void Body::u32(uint32_t v) {
    appendU32(code, v);
}

// Widening to 64 bits keeps the value, so the shorter type encodes to the same bytes.
void Body::s32(int32_t v) {
    appendS64(code, v);
}

void Body::s64(int64_t v) {
    appendS64(code, v);
}

void Body::memory(Op access, uint32_t offset) {
    op(access);
    u32(alignmentOf(access));
    u32(offset);
}

// The count leaves out `otherwise`, the depth taken by an index at or past the end of the table.
void Body::brTable(const std::vector<uint32_t>& depths, uint32_t otherwise) {
    op(Op::BrTable);
    u32(static_cast<uint32_t>(depths.size()));
    for (const uint32_t d : depths) u32(d);
    u32(otherwise);
}

// Equal signatures share one index, and new ones go at the end, so indices handed out earlier stay
// valid.
uint32_t Module::typeOf(const Signature& signature) {
    const auto found = std::find(types.begin(), types.end(), signature);
    if (found != types.end()) return static_cast<uint32_t>(found - types.begin());
    types.push_back(signature);
    return static_cast<uint32_t>(types.size() - 1);
}

std::vector<uint8_t> writeModule(const Module& module) {
    std::vector<uint8_t> out = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
    std::vector<uint8_t> content;

    appendU32(content, static_cast<uint32_t>(module.types.size()));
    for (const Signature& s : module.types) {
        content.push_back(kFunctionTypeForm);
        appendTypes(content, s.params);
        appendTypes(content, s.results);
    }
    appendSection(out, Section::Type, content);

    // The memory is counted among the import entries but takes no function index, so functionIndex
    // still adds only the function imports.
    const bool memory = !module.memoryName.empty();
    content.clear();
    appendU32(content, static_cast<uint32_t>(module.imports.size() + (memory ? 1 : 0)));
    for (const FunctionImport& i : module.imports) {
        appendName(content, i.module);
        appendName(content, i.name);
        content.push_back(static_cast<uint8_t>(ExternalKind::Function));
        appendU32(content, i.type);
    }
    if (memory) {
        // No maximum: any memory of the importer fits, however it grows.
        appendName(content, module.memoryModule);
        appendName(content, module.memoryName);
        content.push_back(static_cast<uint8_t>(ExternalKind::Memory));
        content.push_back(0x00);  // limits: a minimum only
        appendU32(content, 0);
    }
    appendSection(out, Section::Import, content);

    content.clear();
    appendU32(content, static_cast<uint32_t>(module.functions.size()));
    for (const Function& f : module.functions) appendU32(content, f.type);
    appendSection(out, Section::Function, content);

    content.clear();
    appendU32(content, static_cast<uint32_t>(module.exports.size()));
    for (const Export& e : module.exports) {
        appendName(content, e.name);
        content.push_back(static_cast<uint8_t>(ExternalKind::Function));
        appendU32(content, e.function);
    }
    appendSection(out, Section::Export, content);

    // Bodies pair with the Function section's types by position, so both loops must go through the
    // functions in the same order and give the same count.
    content.clear();
    appendU32(content, static_cast<uint32_t>(module.functions.size()));
    for (const Function& f : module.functions) {
        const std::vector<uint8_t> body = encodeBody(f.body);
        appendU32(content, static_cast<uint32_t>(body.size()));
        content.insert(content.end(), body.begin(), body.end());
    }
    appendSection(out, Section::Code, content);
    return out;
}

}  // namespace pellith::interpreter::wasm
