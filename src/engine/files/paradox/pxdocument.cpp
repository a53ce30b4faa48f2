#include "engine/files/paradox/pxdocument.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

namespace engine::files::paradox {

PxDocument::PxDocument(std::unique_ptr<CheckedImage> image, const ParadoxHeader& header,
                       const std::string& fileName)
    : image_(std::move(image))
{
    const auto close = [](std::FILE* f) { std::fclose(f); };
    std::unique_ptr<std::FILE, decltype(close)> stream(image_->openStream(), close);
    if (!stream)
        throw Error(cannotReadTable(fileName) + "cannot open a stream on it");
    doc_.reset(pxlib().PX_new3(&PxDocument::keepMessage, nullptr, nullptr, nullptr, this));
    if (!doc_)
        throw Error(cannotReadTable(fileName) + "pxlib has no memory for it");
    if (pxlib().PX_open_fp(doc_.get(), stream.get()) != 0 || doc_->px_stream == nullptr) {
        const std::string why = message_.empty() ? "pxlib cannot open it" : message_;
        throw Error(cannotReadTable(fileName) + why);
    }
    doc_->px_stream->close = px_true; // PX_close closes the stream and frees it
    stream.release();
    checkFields(header, fileName);
}

void PxDocument::release(char* value) const
{
    if (value != nullptr)
        doc_->free(doc_.get(), value);
}

void PxDocument::keepMessage(pxdoc_t*, int level, const char* message, void* self)
{
    if (level != PX_Warning && message != nullptr)
        static_cast<PxDocument*>(self)->message_ = message;
}

// pxlib and our own reading of the header agree on every field.
void PxDocument::checkFields(const ParadoxHeader& header, const std::string& fileName) const
{
    const int count = pxlib().PX_get_num_fields(doc_.get());
    const pxfield_t* fields = pxlib().PX_get_fields(doc_.get());
    bool same = fields != nullptr && count == static_cast<int>(header.fields.size())
        && pxlib().PX_get_recordsize(doc_.get()) == header.recordSize;
    for (int i = 0; same && i < count; ++i) {
        const ParadoxField& f = header.fields[static_cast<std::size_t>(i)];
        const pxfield_t& p = fields[i];
        same = static_cast<unsigned char>(p.px_ftype) == static_cast<unsigned>(f.type)
            && p.px_flen == f.size && (f.type != ParadoxType::Bcd || p.px_fdc == f.decimals)
            && p.px_fname != nullptr && f.name == p.px_fname;
    }
    if (!same)
        throw Error(cannotReadTable(fileName) + "pxlib reads other fields from its header");
}

} // namespace engine::files::paradox
