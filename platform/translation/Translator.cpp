/*
 * Supplies the reference counting and the default answers that concrete translators inherit. An
 * object starts with its creator's reference and deletes itself in the Release that drops the last
 * one.
 */
#include <translation/Translator.h>

BTranslator::BTranslator() : fReferenceCount(1) {}

BTranslator::~BTranslator() = default;

BTranslator* BTranslator::Acquire() {
    // Relaxed order is enough, because the caller must already hold a reference that keeps the
    // object alive.
    fReferenceCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

BTranslator* BTranslator::Release() {
    // acq_rel so that every use by another holder happens before the delete.
    if (fReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
        return nullptr;
    }
    return this;
}

int32 BTranslator::ReferenceCount() const {
    return fReferenceCount.load(std::memory_order_relaxed);
}

const translation_format* BTranslator::InputFormats(int32* outCount) const {
    // The count is optional, but when asked for it is set to 0 to match the null list.
    if (outCount != nullptr)
        *outCount = 0;
    return nullptr;
}

const translation_format* BTranslator::OutputFormats(int32* outCount) const {
    if (outCount != nullptr)
        *outCount = 0;
    return nullptr;
}

status_t BTranslator::GetConfigurationMessage(BMessage*) {
    return B_ERROR;
}

void BTranslator::ReleaseState() {}
