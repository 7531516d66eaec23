#pragma once
// What the server answers about one document, as the protocol's JSON.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/lsp/program_view.h"

namespace pellith::lsp {

using Json = nlohmann::json;

// The most diagnostics published for one document; the rest are counted.
inline constexpr std::size_t kMostDiagnostics = 1000;

// The semantic token types and modifiers the server uses, in legend order.
Json semanticTokensLegend();

// textDocument/publishDiagnostics's `diagnostics`.
Json diagnosticsOf(const ProgramView& view, const std::string& uri);

Json hoverAt(const ProgramView& view, Position p);
Json definitionAt(const ProgramView& view, const std::string& uri, Position p);
Json referencesAt(const ProgramView& view, const std::string& uri, Position p,
                  bool includeDeclaration);
Json documentSymbols(const ProgramView& view);
// The semantic tokens' data: five numbers a token, each relative to the one
// before, as the protocol encodes them.
std::vector<uint32_t> semanticTokens(const ProgramView& view);
// The quick fixes of the checker's warnings whose places meet the range.
Json codeActions(const ProgramView& view, const std::string& uri, Range range);

Json toJson(Position p);
Position positionFrom(const Json& j);  // throws on a malformed position
Range rangeFrom(const Json& j);

}  // namespace pellith::lsp
