// ENCRYPT and DECRYPT: the body, interpreted, goes through the codec METHOD
// names (Blowfish, Base64, the APOP digest, the seed scrambler, or the text
// cipher by default) and the result is written into the page.
//
// Without a SEED the text cipher and the scrambler use the installation's
// built-in key and default seed (settings), and DECRYPT refuses to undo them:
// without a seed, ENCRYPT is one-way.

#include <cstring>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/blowfish.h"
#include "base/file_names.h"
#include "base/file_read.h"
#include "base/hex_codec.h"
#include "base/md5_digest.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/seed_scrambler.h"
#include "base/text_cipher.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/interpreter.h"
#include "engine/tag_registry.h"
#include "tags/shared/skip_content.h"

namespace {

enum class Method { Blowfish, Base64, Apop, None, Scrambler, TextCipher };

constexpr std::size_t kScramblerSeedMax = 7;

Method ChooseMethod(const char* method, bool encrypting) {
  if (!method) return Method::TextCipher;
  if (TextCompare(method, "BLOWFISH") == 0) return Method::Blowfish;
  if (TextCompare(method, "BASE64") == 0) return Method::Base64;
  if (encrypting && TextCompare(method, "APOP") == 0) return Method::Apop;
  if (TextCompare(method, "CYBERCASH") == 0) return Method::None;
  if (*method == 'S' || *method == 's') return Method::Scrambler;
  return Method::TextCipher;
}

// The text up to its first zero byte.
std::string_view UpToZero(const std::string& bytes) {
  return {bytes.c_str(), std::strlen(bytes.c_str())};
}

std::uint32_t ScramblerSeed(const char* seed) {
  return SeedFromText(std::string_view(seed).substr(0, kScramblerSeedMax));
}

// Shared by both tags: interpret the body, then let the tag apply its method.
class CCodecContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    OutputStream body(256);
    const char* next = Interpret(this, text, &body, caller);
    const char* seed = Param("SEED");
    Apply(std::string(body.Data(), body.GetSize()), seed && *seed ? seed : nullptr, output);
    return next;
  }

 protected:
  // `seed` is null when absent or empty.
  virtual void Apply(std::string body, const char* seed, OutputStream* output) = 0;
};

class CEncryptContext : public CCodecContext {
 public:
  using CCodecContext::CCodecContext;

 private:
  void Apply(std::string body, const char* seed, OutputStream* output) override {
    switch (ChooseMethod(Param("METHOD"), true)) {
      case Method::Blowfish:
        if (seed) StreamWrite(output, HexEncode(BlowfishEncrypt(UpToZero(body), seed)));
        return;
      case Method::Base64:
        if (const char* file = Param("FILE"); file && !ReadFileBody(file, &body, output)) return;
        StreamWrite(output, Base64Encode(body, IsSwitchOn(Param("EMAILFORMAT"))));
        return;
      case Method::Apop: {
        auto digest = Md5Digest(UpToZero(body));
        StreamWrite(output,
                    HexEncode({reinterpret_cast<const char*>(digest.data()), digest.size()}));
        return;
      }
      case Method::None:
        return;
      case Method::Scrambler:
        StreamWrite(output, seed ? SeedScramble(UpToZero(body), ScramblerSeed(seed), true)
                                 : SeedScramble(UpToZero(body), ScramblerDefaultSeed(), false));
        return;
      case Method::TextCipher: {
        unsigned char key[8];
        if (seed) {
          TextCipherKeyFromText(seed, key);
        } else {
          TextCipherBuiltInKey(key);
        }
        StreamWrite(output, TextCipherEncrypt(UpToZero(body), key, seed != nullptr));
        return;
      }
    }
  }

  // Replaces the body by the content of `file` (named as in a template); a
  // file that is refused, missing, empty or not a regular file is reported
  // and gives false.
  bool ReadFileBody(const char* file, std::string* body, OutputStream* output) {
    const RequestData* r = request;
    std::string path = ResolveFileName(r ? r->physicalPath : "", file, r ? r->docRootPrefix : "");
    std::string usable;
    if (!AccessiblePath(path.c_str(), false, true, &usable)) return false;
    if (!ReadRegularFile(usable.c_str(), body) || body->empty()) {
      ReportError(this, output, kErrMissingOrZeroLenFile, file);
      return false;
    }
    return true;
  }
};

class CDecryptContext : public CCodecContext {
 public:
  using CCodecContext::CCodecContext;

 private:
  void Apply(std::string body, const char* seed, OutputStream* output) override {
    switch (ChooseMethod(Param("METHOD"), false)) {
      case Method::Blowfish:
        if (seed)
          StreamWrite(output, std::string(UpToZero(BlowfishDecrypt(HexDecode(body), seed))));
        return;
      case Method::Base64:
        StreamWrite(output, std::string(UpToZero(Base64Decode(body))));
        return;
      case Method::Apop:
      case Method::None:
        return;
      case Method::Scrambler:
        if (seed && ScramblerSeed(seed) != ScramblerDefaultSeed()) {
          StreamWrite(output, SeedUnscramble(body, ScramblerSeed(seed)));
        }
        return;
      case Method::TextCipher: {
        if (!seed) return;
        unsigned char key[8], builtIn[8];
        TextCipherKeyFromText(seed, key);
        TextCipherBuiltInKey(builtIn);
        if (std::memcmp(key, builtIn, sizeof key) != 0)
          StreamWrite(output, TextCipherDecrypt(body, key));
        return;
      }
    }
  }
};

const TagEntry kEncryptionTags[] = {
    {"ENCRYPT", MakeTag<CEncryptContext>},
    {"DECRYPT", MakeTag<CDecryptContext>},
};
const TagFamily kEncryptionFamily(kEncryptionTags);

}  // namespace
