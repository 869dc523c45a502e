#pragma once
// A whole document built by CreateFromString on a recording container with an 800 x 600
// viewport: the built-in master sheet, and the rules a test gives as the user sheet.

#include <memory>
#include <string_view>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html::testing {

struct RecordedPage {
    RecordingContainer container;  // outlives the document, which deletes its fonts
    std::unique_ptr<TGlimmetDocument> document;

    explicit RecordedPage(std::string_view html, std::string_view userCss = "") {
        container.Features.width = 800;
        container.Features.height = 600;
        document = TGlimmetDocument::CreateFromString(html, &container, "", userCss);
    }
};

}  // namespace quenvail::html::testing
