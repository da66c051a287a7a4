#include "cpmfs/cpm_filesystem.h"

TCpmError TCpmFileSystem::Open(const std::string&, const TCpmFormat&, TAccess) {
  return TCpmError::Make(TCpmErrorCode::NotOpen);
}
void TCpmFileSystem::Close() {}
std::vector<TCpmFileInfo> TCpmFileSystem::List() const { return {}; }
TCpmSpace TCpmFileSystem::Space() const { return {}; }
std::vector<TCpmProblem> TCpmFileSystem::Check() const { return {}; }
TCpmResult<std::vector<uint8_t>> TCpmFileSystem::Read(int, const std::string&) const {
  return {{}, TCpmError::Make(TCpmErrorCode::NotOpen)};
}
TCpmError TCpmFileSystem::Write(int, const std::string&, const std::vector<uint8_t>&, bool) {
  return TCpmError::Make(TCpmErrorCode::NotOpen);
}
TCpmError TCpmFileSystem::Delete(int, const std::string&) { return TCpmError::Make(TCpmErrorCode::NotOpen); }
TCpmError TCpmFileSystem::Rename(int, const std::string&, const std::string&) {
  return TCpmError::Make(TCpmErrorCode::NotOpen);
}
TCpmError TCpmFileSystem::SetAttributes(int, const std::string&, const TCpmAttributes&) {
  return TCpmError::Make(TCpmErrorCode::NotOpen);
}
TCpmError TCpmFileSystem::MakeEmpty(const std::vector<uint8_t>*) {
  return TCpmError::Make(TCpmErrorCode::NotOpen);
}
TCpmError TCpmFileSystem::CreateImageFile(const std::string&, int64_t) {
  return TCpmError::Make(TCpmErrorCode::NotOpen);
}
