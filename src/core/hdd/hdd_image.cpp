#include "hdd/hdd_image.h"

bool IsHddImageSizeMb(int sizeMb) { return sizeMb == 8 || sizeMb == 16 || sizeMb == 32 || sizeMb == 64; }

THddImageResult CreateHddImage(const std::string&, int sizeMb, bool, bool) {
  if (!IsHddImageSizeMb(sizeMb)) return {THddImageError::BadSize, {}};
  return {THddImageError::CreateFailed, "not yet"};
}

std::string HddImageErrorText(const THddImageResult& result, const std::string&) { return result.Detail; }
std::string HddImageErrorGerman(const THddImageResult& result, const std::string&) { return result.Detail; }
