/*
 * Turns the text of an effect file into a TEffectFile's programs, sampler states and techniques,
 * or into a list of error lines. Parse rejects missing text and NUL bytes, then a TEffectParser
 * walks one cursor over the text and dispatches on the keyword of each top-level block. Syntax
 * errors stop the walk, while bad names or values are noted and parsing goes on, so one run can
 * report several. Only an error-free walk is validated, and program sources are put together last,
 * once every common block is known. On failure the TEffectFile is left empty and the error text
 * remains.
 */
#include "media/EffectFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// The prologue of every program: effects are compiled for the game, which
// they can tell by INGAME (a viewer or converter would leave it undefined).
const char* const kProgramPrologue = "#version 330 core\n#define INGAME 1\n";

// A TString of the bytes [start, end); callers have ruled out NUL bytes.
TString TextOf(const char* start, const char* end) {
  // One byte more than the range holds the terminator, so an empty range still gives a valid empty
  // string.
  TArray<char> bytes;
  bytes.SetCount(int32(end - start) + 1);
  if (end > start) {
    std::memcpy(bytes.Data(), start, size_t(end - start));
  }
  bytes[int32(end - start)] = 0;
  return TString(bytes.Data());
}

// Ignores letter case, so "zenable" in a file matches "ZEnable" in the code.
bool NameIs(const TString& word, const char* name) { return strcasecmp(word.CStr(), name) == 0; }

// One table row type serves every enum: the value is kept as a byte, and the caller of LookUp
// casts it back to the enum its table was built from.
struct TKeyword {
  const char* name;
  uint8 value;
};

using platform::TGpuAddress;
using platform::TGpuBlend;
using platform::TGpuCompare;
using platform::TGpuFilter;

// Narrows an enumerator to the byte a TKeyword stores; enumerators must therefore stay within 0 to
// 255.
template <typename E>
constexpr uint8 Code(E value) {
  return uint8(value);
}

const TKeyword kCompares[] = {
    {"Never", Code(TGpuCompare::Never)},         {"Less", Code(TGpuCompare::Less)},
    {"Equal", Code(TGpuCompare::Equal)},         {"LessEqual", Code(TGpuCompare::LessEqual)},
    {"Greater", Code(TGpuCompare::Greater)},     {"NotEqual", Code(TGpuCompare::NotEqual)},
    {"GreaterEqual", Code(TGpuCompare::GreaterEqual)}, {"Always", Code(TGpuCompare::Always)},
};

const TKeyword kBlends[] = {
    {"Zero", Code(TGpuBlend::Zero)},           {"One", Code(TGpuBlend::One)},
    {"SrcColor", Code(TGpuBlend::SrcColor)},   {"InvSrcColor", Code(TGpuBlend::InvSrcColor)},
    {"SrcAlpha", Code(TGpuBlend::SrcAlpha)},   {"InvSrcAlpha", Code(TGpuBlend::InvSrcAlpha)},
    {"DestAlpha", Code(TGpuBlend::DestAlpha)}, {"InvDestAlpha", Code(TGpuBlend::InvDestAlpha)},
    {"DestColor", Code(TGpuBlend::DestColor)}, {"InvDestColor", Code(TGpuBlend::InvDestColor)},
};

const TKeyword kFilters[] = {
    {"None", Code(TGpuFilter::None)}, {"Point", Code(TGpuFilter::Point)}, {"Linear", Code(TGpuFilter::Linear)}};

const TKeyword kAddresses[] = {
    {"Wrap", Code(TGpuAddress::Wrap)}, {"Clamp", Code(TGpuAddress::Clamp)}, {"Mirror", Code(TGpuAddress::Mirror)}};

// ReadWord accepts digits as word characters, which is what lets "1" and "0" arrive here as
// values.
const TKeyword kBools[] = {{"true", 1}, {"false", 0}, {"1", 1}, {"0", 0}};

// Leaves value untouched when the word isn't in the table, so callers must set it beforehand.
template <int N>
bool LookUp(const TKeyword (&table)[N], const TString& word, uint8& value) {
  for (const TKeyword& keyword : table) {
    if (NameIs(word, keyword.name)) {
      value = keyword.value;
      return true;
    }
  }
  return false;
}

// Reads the effect text token by token. Words are runs of letters, digits and
// underscores; everything else of note is a single punctuation character.
class TEffectParser {
 public:
  TEffectParser(const char* text, int32 length, TEffectFile& file, TString& errors)
      : m_end(text + length), m_at(text), m_file(file), m_errors(errors) {}

  bool Run();

 private:
  // Appends one line to the error text and marks the whole parse as failed, but doesn't stop it:
  // the caller decides by returning false or carrying on. Each parsing method that returns false
  // has reported an error first, which Run relies on.
  void Error(int32 line, const char* message, const char* detail = "") {
    m_errors += TString::Formatted("line %i: %s%s\n", line, message, detail);
    m_failed = true;
  }

  // Steps over a // or /* */ comment starting at the cursor, counting its
  // lines; false, not moving, when none starts there.
  bool SkipComment();
  void SkipBlankAndComments();
  bool AtEnd() {
    SkipBlankAndComments();
    return m_at >= m_end;
  }
  bool ReadWord(TString& word, const char* what);
  bool Expect(char c);
  // Skips blanks and comments but leaves the character itself unread; at the end of the text it is
  // false for every c.
  bool Peek(char c) {
    SkipBlankAndComments();
    return m_at < m_end && *m_at == c;
  }
  // Takes the raw text of a block whose opening brace is next, up to its
  // matching closing brace; returns the line the text starts on.
  bool ReadRawBlock(TString& body, int32& firstLine);

  bool ParseProgram(TEffectStage stage);
  bool ParseSampler();
  bool ParseTechnique();
  bool ParsePass(TEffectTechnique& technique);
  bool ReadAssignment(TString& state, TString& value, int32& line);
  // Reads a braced block of `state = value;` lines, handing each to set.
  template <typename SetState>
  bool ParseStates(SetState set);
  // Shared by both state setters: known is false for a state name that isn't listed, valid is
  // false for a value its table lacks.
  void ReportState(bool known, bool valid, const char* block, const TString& state, const TString& value, int32 line);
  void SetPassState(TEffectPass& pass, const TString& state, const TString& value, int32 line);
  void SetSamplerState(TEffectSamplerState& sampler, const TString& state, const TString& value, int32 line);
  void Validate();

  const char* m_end;
  // The cursor. Whatever moves it past a newline must also raise m_line, or later error lines and
  // #line directives would be off.
  const char* m_at;
  int32 m_line = 1;
  bool m_failed = false;
  // The caller's object, filled while parsing, so it holds partial results until Run has
  // succeeded.
  TEffectFile& m_file;
  TString& m_errors;
  TString m_common;  // the common blocks, each behind its #line directive
  // Index i belongs to m_file.programs[i]; ParseProgram appends to both together to keep them in
  // step.
  TArray<TString> m_bodies;  // each program's own text, in program order
};

bool TEffectParser::SkipComment() {
  // Reads the cursor unchecked, so callers must make sure that it is before m_end.
  if (*m_at != '/' || m_at + 1 >= m_end) {
    return false;
  }
  if (m_at[1] == '/') {
    // Stops in front of the newline and leaves it to the caller, which counts it.
    while (m_at < m_end && *m_at != '\n') {
      ++m_at;
    }
    return true;
  }
  if (m_at[1] == '*') {
    m_at += 2;
    while (m_at < m_end && !(*m_at == '*' && m_at + 1 < m_end && m_at[1] == '/')) {
      m_line += (*m_at == '\n') ? 1 : 0;
      ++m_at;
    }
    // An unclosed comment swallows the rest of the text without an error of its own; inside a
    // block, the missing brace is then what gets reported.
    m_at = (m_at < m_end) ? m_at + 2 : m_end;
    return true;
  }
  return false;
}

void TEffectParser::SkipBlankAndComments() {
  while (m_at < m_end) {
    const char c = *m_at;
    if (c == '\n') {
      ++m_line;
      ++m_at;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++m_at;
    } else if (!SkipComment()) {
      return;
    }
  }
}

bool TEffectParser::ReadWord(TString& word, const char* what) {
  SkipBlankAndComments();
  const char* start = m_at;
  // The cast matters because isalnum is undefined for negative char values, as bytes above 127 can
  // be. Reading "src_2-x" gives "src_2" and leaves the cursor on the minus.
  while (m_at < m_end && (std::isalnum(static_cast<unsigned char>(*m_at)) || *m_at == '_')) {
    ++m_at;
  }
  if (m_at == start) {
    Error(m_line, "expected ", what);
    return false;
  }
  word = TextOf(start, m_at);
  return true;
}

bool TEffectParser::Expect(char c) {
  SkipBlankAndComments();
  if (m_at >= m_end || *m_at != c) {
    const char wanted[2] = {c, 0};
    Error(m_line, "expected ", TString::Formatted("'%s'", wanted).CStr());
    return false;
  }
  ++m_at;
  return true;
}

bool TEffectParser::ReadRawBlock(TString& body, int32& firstLine) {
  if (!Expect('{')) {
    return false;
  }
  // Kept for the error at the bottom, since m_line has reached the end of the text by then.
  const int32 openLine = m_line;
  firstLine = m_line;
  const char* start = m_at;
  int32 depth = 1;
  while (m_at < m_end) {
    // Braces inside comments must not change the depth. The comment's text still ends up in the
    // body, because the body is copied whole from start.
    if (SkipComment()) {
      continue;
    }
    const char c = *m_at;
    if (c == '\n') {
      ++m_line;
    } else if (c == '\0') {
      Error(m_line, "NUL byte inside a program");
      return false;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // For "{ if (a) { b; } }" the depth goes 1, 2, 1, 0, and the body is the text between the
      // outer braces, without them.
      if (--depth == 0) {
        body = TextOf(start, m_at);
        ++m_at;
        return true;
      }
    }
    ++m_at;
  }
  Error(openLine, "block is not closed");
  return false;
}

bool TEffectParser::ReadAssignment(TString& state, TString& value, int32& line) {
  if (!ReadWord(state, "a state name")) {
    return false;
  }
  // Taken right after the name, so an error about the state points at its name even when the value
  // stands on a later line.
  line = m_line;
  return Expect('=') && ReadWord(value, "a state value") && Expect(';');
}

template <typename SetState>
bool TEffectParser::ParseStates(SetState set) {
  if (!Expect('{')) {
    return false;
  }
  const int32 openLine = m_line;
  while (!Peek('}')) {
    TString state, value;
    int32 line = 0;
    // Must come before ReadAssignment, so that a block cut off by the end of the text is reported
    // at its opening line and not as a missing state name.
    if (AtEnd()) {
      Error(openLine, "block is not closed");
      return false;
    }
    if (!ReadAssignment(state, value, line)) {
      return false;
    }
    set(state, value, line);
  }
  // Peek has just seen the closing brace here, so this steps over it.
  ++m_at;
  return true;
}

void TEffectParser::ReportState(bool known, bool valid, const char* block, const TString& state, const TString& value,
                                int32 line) {
  if (!known) {
    Error(line, TString::Formatted("unknown %s state ", block).CStr(), state.CStr());
  } else if (!valid) {
    Error(line, TString::Formatted("bad value for %s: ", state.CStr()).CStr(), value.CStr());
  }
}

// A failed lookup still stores v, which is then 0. That value doesn't reach the user of the
// TEffectFile, because the reported error makes Parse clear everything. A state given twice keeps
// the later value.
void TEffectParser::SetPassState(TEffectPass& pass, const TString& state, const TString& value, int32 line) {
  TEffectRenderState& s = pass.state;
  uint8 v = 0;
  bool known = true;
  bool valid = true;
  if (NameIs(state, "VertexProgram")) {
    pass.vertexProgram = value;
  } else if (NameIs(state, "FragmentProgram")) {
    pass.fragmentProgram = value;
  } else if (NameIs(state, "ZEnable")) {
    valid = LookUp(kBools, value, v);
    s.depthTest = v != 0;
  } else if (NameIs(state, "ZWriteEnable")) {
    valid = LookUp(kBools, value, v);
    s.depthWrite = v != 0;
  } else if (NameIs(state, "ZFunc")) {
    valid = LookUp(kCompares, value, v);
    s.depthFunc = TGpuCompare(v);
  } else if (NameIs(state, "AlphaBlendEnable")) {
    valid = LookUp(kBools, value, v);
    s.blend = v != 0;
  } else if (NameIs(state, "SrcBlend")) {
    valid = LookUp(kBlends, value, v);
    s.srcBlend = TGpuBlend(v);
  } else if (NameIs(state, "DestBlend")) {
    valid = LookUp(kBlends, value, v);
    s.destBlend = TGpuBlend(v);
  } else {
    known = false;
  }
  ReportState(known, valid, "pass", state, value, line);
}

void TEffectParser::SetSamplerState(TEffectSamplerState& sampler, const TString& state, const TString& value,
                                    int32 line) {
  uint8 v = 0;
  bool known = true;
  bool valid = true;
  if (NameIs(state, "MinFilter")) {
    // "None" is in the filter table but is accepted for MipFilter only; for MinFilter and
    // MagFilter it is reported as a bad value.
    valid = LookUp(kFilters, value, v) && v != Code(TGpuFilter::None);
    sampler.states.minFilter = TGpuFilter(v);
  } else if (NameIs(state, "MagFilter")) {
    valid = LookUp(kFilters, value, v) && v != Code(TGpuFilter::None);
    sampler.states.magFilter = TGpuFilter(v);
  } else if (NameIs(state, "MipFilter")) {
    valid = LookUp(kFilters, value, v);
    sampler.states.mipFilter = TGpuFilter(v);
  } else if (NameIs(state, "AddressU")) {
    valid = LookUp(kAddresses, value, v);
    sampler.states.addressU = TGpuAddress(v);
  } else if (NameIs(state, "AddressV")) {
    valid = LookUp(kAddresses, value, v);
    sampler.states.addressV = TGpuAddress(v);
  } else {
    known = false;
  }
  ReportState(known, valid, "sampler", state, value, line);
}

bool TEffectParser::ParseProgram(TEffectStage stage) {
  TEffectProgram program;
  program.stage = stage;
  if (!ReadWord(program.name, "a program name")) {
    return false;
  }
  // Looked up before the append, so the program can't find itself. A duplicate fails the parse but
  // is still read, to find further errors.
  if (m_file.FindProgram(program.name.CStr()) != nullptr) {
    Error(m_line, "program defined twice: ", program.name.CStr());
  }
  TString body;
  int32 firstLine = 0;
  if (!ReadRawBlock(body, firstLine)) {
    return false;
  }
  m_bodies.Append(TString::Formatted("#line %i\n", firstLine) + body + "\n");
  m_file.programs.Append(program);
  return true;
}

bool TEffectParser::ParseSampler() {
  TEffectSamplerState sampler;
  if (!ReadWord(sampler.name, "a sampler name")) {
    return false;
  }
  if (m_file.FindSampler(sampler.name.CStr()) != nullptr) {
    Error(m_line, "sampler defined twice: ", sampler.name.CStr());
  }
  // Bad states inside the block are reported by the setter without ending the loop; only broken
  // syntax makes this return false.
  if (!ParseStates([&](const TString& state, const TString& value, int32 line) {
        SetSamplerState(sampler, state, value, line);
      })) {
    return false;
  }
  m_file.samplers.Append(sampler);
  return true;
}

bool TEffectParser::ParsePass(TEffectTechnique& technique) {
  // The pass is filled in place. The reference stays good because nothing is appended to
  // technique.passes until this method has returned.
  TEffectPass& pass = technique.passes.AppendNew();
  return ReadWord(pass.name, "a pass name") &&
         ParseStates([&](const TString& state, const TString& value, int32 line) {
           SetPassState(pass, state, value, line);
         });
}

bool TEffectParser::ParseTechnique() {
  // Held across all the passes, which is sound because they are appended to technique.passes and
  // not to m_file.techniques.
  TEffectTechnique& technique = m_file.techniques.AppendNew();
  if (!ReadWord(technique.name, "a technique name") || !Expect('{')) {
    return false;
  }
  const int32 openLine = m_line;
  while (!Peek('}')) {
    TString keyword;
    if (AtEnd()) {
      Error(openLine, "block is not closed");
      return false;
    }
    if (!ReadWord(keyword, "'pass'")) {
      return false;
    }
    if (!(keyword == "pass")) {
      Error(m_line, "expected 'pass', found ", keyword.CStr());
      return false;
    }
    if (!ParsePass(technique)) {
      return false;
    }
  }
  ++m_at;
  // An empty technique is an error, yet the method returns true so that the blocks after it are
  // still checked.
  if (technique.passes.Count() == 0) {
    Error(m_line, "technique without passes: ", technique.name.CStr());
  }
  return true;
}

// Checks the links between blocks, which has to wait until the whole text is read since a
// technique may name programs defined further down. Its errors carry the line where parsing ended;
// the pass and technique names tell the place.
void TEffectParser::Validate() {
  if (m_file.techniques.Count() == 0) {
    Error(m_line, "the effect has no technique");
  }
  for (const TEffectTechnique& technique : m_file.techniques) {
    for (const TEffectPass& pass : technique.passes) {
      const TString* names[2] = {&pass.vertexProgram, &pass.fragmentProgram};
      const char* states[2] = {"VertexProgram", "FragmentProgram"};
      for (int32 stage = 0; stage < 2; ++stage) {
        const TString& name = *names[stage];
        const TString where = TString::Formatted("pass %s of technique %s: ", pass.name.CStr(), technique.name.CStr());
        if (name.IsEmpty()) {
          Error(m_line, where.CStr(), TString::Formatted("no %s", states[stage]).CStr());
          continue;
        }
        const TEffectProgram* program = m_file.FindProgram(name.CStr());
        if (program == nullptr) {
          Error(m_line, where.CStr(), TString::Formatted("unknown program %s", name.CStr()).CStr());
        } else if (program->stage != TEffectStage(stage)) {
          Error(m_line, where.CStr(),
                TString::Formatted("%s names a program of the other stage: %s", states[stage], name.CStr()).CStr());
        }
      }
    }
  }
}

bool TEffectParser::Run() {
  while (!AtEnd()) {
    TString keyword;
    if (!ReadWord(keyword, "'common', 'vertex', 'fragment', 'sampler' or 'technique'")) {
      break;
    }
    bool ok = true;
    if (keyword == "common") {
      TString body;
      int32 firstLine = 0;
      ok = ReadRawBlock(body, firstLine);
      // Common blocks add up in file order, each with its own #line, and go into every program,
      // including those defined before them.
      m_common += TString::Formatted("#line %i\n", firstLine) + body + "\n";
    } else if (keyword == "vertex") {
      ok = ParseProgram(EFFECT_STAGE_VERTEX);
    } else if (keyword == "fragment") {
      ok = ParseProgram(EFFECT_STAGE_FRAGMENT);
    } else if (keyword == "sampler") {
      ok = ParseSampler();
    } else if (keyword == "technique") {
      ok = ParseTechnique();
    } else {
      Error(m_line, "unknown block ", keyword.CStr());
      ok = false;
    }
    if (!ok) {
      break;
    }
  }
  // Skipped after an error, since a walk that stopped early would make programs it never reached
  // look unknown.
  if (!m_failed) {
    Validate();
  }
  if (m_failed) {
    return false;
  }
  for (int32 i = 0; i < m_file.programs.Count(); ++i) {
    // The prologue has to lead because GLSL wants #version ahead of everything else; the common
    // text precedes the body so that the body can use its declarations.
    m_file.programs[i].source = TString(kProgramPrologue) + m_common + m_bodies[i];
  }
  return true;
}

}  // namespace

// The previous contents and error text are dropped even when the new text fails. Text of length 0
// passes the checks here but fails in Validate, as it has no technique.
bool TEffectFile::Parse(const char* text, int32 length, TString& errors) {
  Clear();
  errors.Clear();
  if (text == nullptr || length < 0) {
    errors = "line 1: no text\n";
    return false;
  }
  // A NUL byte is no text: it would cut the program handed to the compiler
  // short, wherever it stands (comments too, since they are passed on).
  if (const void* nul = std::memchr(text, 0, size_t(length))) {
    const int32 line = 1 + int32(std::count(text, static_cast<const char*>(nul), '\n'));
    errors = TString::Formatted("line %i: the file holds a NUL byte\n", line);
    return false;
  }
  TEffectParser parser(text, length, *this, errors);
  if (!parser.Run()) {
    // Drops whatever was parsed before the error, so callers see either a complete effect or an
    // empty one.
    Clear();
    return false;
  }
  return true;
}

void TEffectFile::Clear() {
  programs.Clear();
  samplers.Clear();
  techniques.Clear();
}

// Returns null when no program has the name. The pointer leads into the programs array, so it must
// not be kept past Clear or another Parse.
const TEffectProgram* TEffectFile::FindProgram(const char* name) const {
  for (const TEffectProgram& program : programs) {
    if (program.name == name) {
      return &program;
    }
  }
  return nullptr;
}

// As with FindProgram, null means not found and the pointer is into the array itself.
const TEffectSamplerState* TEffectFile::FindSampler(const char* name) const {
  for (const TEffectSamplerState& sampler : samplers) {
    if (sampler.name == name) {
      return &sampler;
    }
  }
  return nullptr;
}
