/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "engine/storage/file_source.hpp"

namespace navgl {

FileSource::~FileSource() = default;

} // namespace navgl
