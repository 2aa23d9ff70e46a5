// The settings files the benchmarks read: generated, the same bytes on every run.
#pragma once

#include <cstddef>
#include <string>

namespace vxbench {

// Sections of 100 values each ("[Section000012]"), mixed types as real settings hold
// them, until the text reaches about TargetBytes.
std::string ManySectionsText(size_t TargetBytes);
// One section holding Count values.
std::string OneSectionText(size_t Count);
// The name of the I-th value of a section, as both generators spell it.
std::string ValueName(size_t I);

// The whole file, or an empty text when it cannot be read.
std::string ReadFileBytes(const std::string& Path);
bool WriteFileBytes(const std::string& Path, const std::string& Bytes);

}  // namespace vxbench
