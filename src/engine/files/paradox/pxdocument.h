#pragma once

#include "engine/files/paradox/checkedimage.h"
#include "engine/files/paradox/paradoxheader.h"

#include "engine/files/paradox/pxlib.h"

#include <cstdio>
#include <memory>
#include <string>

namespace engine::files::paradox {

// Owns one pxlib document: a Paradox table opened for reading through
// pxlib, with pxlib's error messages kept instead of printed.
class PxDocument {
public:
    // Opens the table through pxlib on the checked parts of its file (image),
    // so that pxlib reads nothing unchecked, and checks that pxlib reads the
    // same fields as header. Throws Error naming fileName when pxlib cannot
    // open it.
    PxDocument(std::unique_ptr<CheckedImage> image, const ParadoxHeader& header,
               const std::string& fileName);
    PxDocument(const PxDocument&) = delete;
    PxDocument& operator=(const PxDocument&) = delete;

    pxdoc_t* get() const { return doc_.get(); }

    // Frees a value that one of pxlib's PX_get_data functions allocated.
    void release(char* value) const;

private:
    static void keepMessage(pxdoc_t* doc, int level, const char* message, void* self);
    void checkFields(const ParadoxHeader& header, const std::string& fileName) const;

    struct Delete {
        void operator()(pxdoc_t* doc) const { pxlib().PX_delete(doc); }
    };

    // In this order, so that the document goes first: pxlib may report into
    // message_ while it closes, and its stream reads image_.
    std::unique_ptr<CheckedImage> image_;
    std::string message_;
    std::unique_ptr<pxdoc_t, Delete> doc_;
};

} // namespace engine::files::paradox
