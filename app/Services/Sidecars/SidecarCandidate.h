// The shape every sidecar parser gives its candidates.
#pragma once

#include "Models/MetadataPipelineModels.h"

#include <QString>

#include <string>

namespace kb::sidecarcandidate {

// Source sidecar at its priority; value, normalised and raw value as given.
inline MetadataCandidate make(MetadataSemanticType type, std::string rawKey, std::string value,
                              MetadataConfidence confidence,
                              std::optional<std::string> normalized = std::nullopt) {
    return MetadataCandidate::make({.semanticType = type,
                                    .rawKey = std::move(rawKey),
                                    .value = std::move(value),
                                    .normalizedValue = std::move(normalized),
                                    .source = MetadataSource::sidecar,
                                    .confidence = confidence,
                                    .rawPayloadReference = "sidecar"});
}

// Leading and trailing white space and line breaks removed (Unicode).
inline std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

} // namespace kb::sidecarcandidate
