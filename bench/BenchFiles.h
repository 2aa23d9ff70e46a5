// The settings files the benchmarks read: generated, the same bytes on every run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vxbench {

// Sections of 100 values each ("[Section000012]"), mixed types as real settings hold
// them, until the text reaches about TargetBytes.
std::string ManySectionsText(size_t TargetBytes);
// One section holding Count values.
std::string OneSectionText(size_t Count);
// The name of the I-th value of a section, as both generators spell it.
std::string ValueName(size_t I);
// Count distinct names of twelve bytes that share one CRC-32 (upper case already), as a
// crafted file would hold them; at most 65,536. OrdinaryNames: as many of the same length.
std::vector<std::string> SameCrcNames(size_t Count);
std::vector<std::string> OrdinaryNames(size_t Count);
// One section "[Big]" of the values Names[i]=i.
std::string SectionOf(const std::vector<std::string>& Names);

// The whole file, or an empty text when it cannot be read.
std::string ReadFileBytes(const std::string& Path);
bool WriteFileBytes(const std::string& Path, const std::string& Bytes);

}  // namespace vxbench
