// The pattern language and its results follow the Lua 5.4 reference manual
// (section 6.4.1) and the stock string library's behaviour, error messages
// included, so scripts cannot tell the two apart until a budget runs out.
//
// Every function here may raise a Lua error (a budget, a malformed pattern)
// from any depth, so nothing in these frames owns a C++ object: the state is
// plain structs and pointers into strings that Lua keeps alive.
#include "engine/script/CountedLib.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <initializer_list>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace engine::script {

namespace {

constexpr char kEscape = '%';
constexpr int kMaxCaptures = 32;
// Nesting of the matcher's own recursion (captures, optional items, '*'
// backtracking), as the stock library allows.
constexpr int kMaxMatchDepth = 200;
constexpr ptrdiff_t kCapUnfinished = -1;
constexpr ptrdiff_t kCapPosition = -2;
// Steps are charged in batches: the budget's check reads the clock.
constexpr uint64_t kChargeEvery = 4096;

// The state of one search, handed down through the recursive matching. Its string and pattern
// pointers are borrowed from Lua strings, which must stay reachable while it is in use.
struct Match {
  const char* srcInit;
  const char* srcEnd;
  const char* patEnd;
  lua_State* L;
  const char* what;
  int depth;
  int level;
  uint64_t steps;
  struct {
    const char* init;
    ptrdiff_t len;
  } capture[kMaxCaptures];
};

// Passes work on once 4096 steps have gathered. The counter is cleared before ChargeSteps because
// that call may raise and a gmatch state outlives the error: it would otherwise pay for the same
// steps again.
void Step(Match& m, uint64_t n = 1) {
  m.steps += n;
  if (m.steps >= kChargeEvery) {
    const uint64_t due = m.steps;
    m.steps = 0;
    ChargeSteps(m.L, due, m.what);
  }
}

// Charges what is left below a full batch, say 100 steps after a short match. Without it, a search
// that ends before kChargeEvery steps would never reach the budget.
void Settle(Match& m) {
  const uint64_t due = m.steps;
  m.steps = 0;
  if (due) ChargeSteps(m.L, due, m.what);
}

// Leaves `level` and `depth` unset, so Restart must run before the first DoMatch and again before
// every new start position. FindPlain uses neither.
void Prepare(Match& m, lua_State* L, const char* what, const char* s, size_t ls, const char* p, size_t lp) {
  m.L = L;
  m.what = what;
  m.srcInit = s;
  m.srcEnd = s + ls;
  m.patEnd = p + lp;
  m.steps = 0;
}

void Restart(Match& m) {
  m.level = 0;
  m.depth = kMaxMatchDepth;
}

// Finds the innermost open capture by walking down from the newest. In "(a(b))" the first ')'
// closes index 1 and the second closes index 0, as index 1 is finished by then.
int CaptureToClose(Match& m) {
  int level = m.level;
  for (level--; level >= 0; level--)
    if (m.capture[level].len == kCapUnfinished) return level;
  return luaL_error(m.L, "invalid pattern capture");
}

// The pattern item that starts at `p` ends just before the returned pointer.
const char* ClassEnd(Match& m, const char* p) {
  switch (*p++) {
    case kEscape:
      if (p == m.patEnd) luaL_error(m.L, "malformed pattern (ends with '%%')");
      return p + 1;
    case '[':
      if (p < m.patEnd && *p == '^') p++;
      do {  // a ']' right after '[' (or '[^') belongs to the set
        if (p == m.patEnd) luaL_error(m.L, "malformed pattern (missing ']')");
        // An escape takes the next character with it, so the first ']' in "[%]]" does not end the
        // set. If the pattern runs out here, the loop goes round once more to raise the error
        // above.
        if (*(p++) == kEscape && p < m.patEnd) p++;
      } while (p == m.patEnd || *p != ']');
      return p + 1;
    default:
      return p;
  }
}

// The lower-case letter picks the class and a capital inverts it: 'D' accepts what 'd' refuses.
// Characters that name no class return from the default branch, so "%." matches just a dot. `c`
// must be 0 or an unsigned char value, as the ctype functions require.
bool MatchClass(int c, int cl) {
  bool res;
  switch (std::tolower(cl)) {
    case 'a':
      res = std::isalpha(c);
      break;
    case 'c':
      res = std::iscntrl(c);
      break;
    case 'd':
      res = std::isdigit(c);
      break;
    case 'g':
      res = std::isgraph(c);
      break;
    case 'l':
      res = std::islower(c);
      break;
    case 'p':
      res = std::ispunct(c);
      break;
    case 's':
      res = std::isspace(c);
      break;
    case 'u':
      res = std::isupper(c);
      break;
    case 'w':
      res = std::isalnum(c);
      break;
    case 'x':
      res = std::isxdigit(c);
      break;
    default:
      return cl == c;
  }
  if (std::isupper(cl)) res = !res;
  return res;
}

// `p` at the '[' of a set, `ec` at its closing ']'.
bool MatchSet(int c, const char* p, const char* ec) {
  bool in = true;
  if (*(p + 1) == '^') {
    in = false;
    p++;
  }
  while (++p < ec) {
    if (*p == kEscape) {
      p++;
      if (MatchClass(c, static_cast<unsigned char>(*p))) return in;
    } else if (*(p + 1) == '-' && p + 2 < ec) {
      // In a range such as "a-z", `p` moves to the upper end and p - 2 is the lower one, both
      // inclusive. A '-' just before the closing ']' fails the test above and counts as a plain
      // character.
      p += 2;
      if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return in;
    } else if (static_cast<unsigned char>(*p) == c) {
      return in;
    }
  }
  return !in;
}

bool SingleMatch(Match& m, const char* s, const char* p, const char* ep) {
  if (s >= m.srcEnd) return false;
  const int c = static_cast<unsigned char>(*s);
  switch (*p) {
    case '.':
      return true;
    case kEscape:
      return MatchClass(c, static_cast<unsigned char>(*(p + 1)));
    case '[':
      return MatchSet(c, p, ep - 1);
    default:
      return static_cast<unsigned char>(*p) == c;
  }
}

// The character after a pattern item, or 0 at the pattern's end (where the
// stock library reads the string's terminating zero).
char Suffix(const Match& m, const char* ep) { return ep < m.patEnd ? *ep : '\0'; }

// Returns the position after the delimiter that balances the first. For "%b()" on "(a(b)c)d" the
// depth goes 1, 2, 1, 0 and the result points at 'd'. `p` is at the opening delimiter, not at the
// '%'.
const char* MatchBalance(Match& m, const char* s, const char* p) {
  if (p >= m.patEnd - 1) luaL_error(m.L, "malformed pattern (missing arguments to '%%b')");
  if (s >= m.srcEnd || *s != *p) return nullptr;
  const char open = *p, close = *(p + 1);
  int depth = 1;
  while (++s < m.srcEnd) {
    Step(m);
    // Testing the closing delimiter first lets the two be the same: "%b||" ends at the next '|'.
    if (*s == close) {
      if (--depth == 0) return s + 1;
    } else if (*s == open) {
      depth++;
    }
  }
  return nullptr;
}

const char* DoMatch(Match& m, const char* s, const char* p);

// Greedy repetition: counts the longest run of the item, then gives back one at a time until the
// rest of the pattern, from ep + 1, fits. "a*ab" on "aaab" counts 3, fails, then succeeds with 2.
const char* MaxExpand(Match& m, const char* s, const char* p, const char* ep) {
  ptrdiff_t i = 0;
  while (SingleMatch(m, s + i, p, ep)) {
    Step(m);
    i++;
  }
  while (i >= 0) {  // the longest run first, then shorter ones
    if (const char* res = DoMatch(m, s + i, ep + 1)) return res;
    i--;
  }
  return nullptr;
}

// Lazy repetition: takes one more item only when the rest of the pattern fails, so "<.->" on
// "<a><b>" stops at the first '>'. Each round is counted by the Step inside DoMatch.
const char* MinExpand(Match& m, const char* s, const char* p, const char* ep) {
  for (;;) {
    if (const char* res = DoMatch(m, s, ep + 1)) return res;
    if (!SingleMatch(m, s, p, ep)) return nullptr;
    s++;
  }
}

// Records the capture and matches the whole rest of the pattern inside the call. On failure the
// level is taken back, so a later attempt does not see a capture from the abandoned one.
const char* StartCapture(Match& m, const char* s, const char* p, ptrdiff_t what) {
  const int level = m.level;
  if (level >= kMaxCaptures) luaL_error(m.L, "too many captures");
  m.capture[level].init = s;
  m.capture[level].len = what;
  m.level = level + 1;
  const char* res = DoMatch(m, s, p);
  if (!res) m.level--;
  return res;
}

// Closes the capture before going on, because the rest may refer to it, as "%1" does. On failure
// it is marked open again for a caller that retries with another length.
const char* EndCapture(Match& m, const char* s, const char* p) {
  const int l = CaptureToClose(m);
  m.capture[l].len = s - m.capture[l].init;
  const char* res = DoMatch(m, s, p);
  if (!res) m.capture[l].len = kCapUnfinished;
  return res;
}

// `l` comes in as the digit character: '1' becomes index 0. '0' becomes -1 and is refused, as is a
// capture not yet begun or still open.
int CheckCapture(Match& m, int l) {
  l -= '1';
  if (l < 0 || l >= m.level || m.capture[l].len == kCapUnfinished)
    return luaL_error(m.L, "invalid capture index %%%d", l + 1);
  return l;
}

const char* MatchCapture(Match& m, const char* s, int l) {
  l = CheckCapture(m, l);
  const size_t len = static_cast<size_t>(m.capture[l].len);
  Step(m, len / 16);
  if (static_cast<size_t>(m.srcEnd - s) >= len && std::memcmp(m.capture[l].init, s, len) == 0) return s + len;
  return nullptr;
}

// Returns the end of the match, or null. Plain items advance in the loop; captures and repeated
// items recurse to match the rest, which lets them undo their choice if it fails.
const char* DoMatch(Match& m, const char* s, const char* p) {
  // Stops deep recursion with a Lua error before it can use up the C stack. Restart sets the depth
  // anew for the next attempt, so error paths need not restore it.
  if (m.depth-- == 0) luaL_error(m.L, "pattern too complex");
  // `continue` goes on with the next item; a `break` from the switch leaves the loop with `s` as
  // the final answer, since a recursive call has already matched everything that follows.
  for (;;) {
    Step(m);
    if (p == m.patEnd) break;
    switch (*p) {
      case '(':
        if (p + 1 < m.patEnd && *(p + 1) == ')')
          s = StartCapture(m, s, p + 2, kCapPosition);
        else
          s = StartCapture(m, s, p + 1, kCapUnfinished);
        break;
      case ')':
        s = EndCapture(m, s, p + 1);
        break;
      case '$':
        if (p + 1 == m.patEnd) {
          s = (s == m.srcEnd) ? s : nullptr;
          break;
        }
        goto item;  // a '$' elsewhere is a plain character
      case kEscape:
        switch (p + 1 < m.patEnd ? *(p + 1) : '\0') {
          case 'b':
            s = MatchBalance(m, s, p + 2);
            if (s) {
              p += 4;
              continue;
            }
            break;
          case 'f': {
            p += 2;
            if (p >= m.patEnd || *p != '[') luaL_error(m.L, "missing '[' after '%%f' in pattern");
            const char* ep = ClassEnd(m, p);
            // Both ends of the string count as a zero character, so "%f[%w]" can match before a
            // first letter and "%f[%W]" after a last one. `s` does not move: a frontier takes no
            // characters.
            const int previous = (s == m.srcInit) ? 0 : static_cast<unsigned char>(*(s - 1));
            const int current = (s < m.srcEnd) ? static_cast<unsigned char>(*s) : 0;
            if (!MatchSet(previous, p, ep - 1) && MatchSet(current, p, ep - 1)) {
              p = ep;
              continue;
            }
            s = nullptr;
            break;
          }
          case '0':
          case '1':
          case '2':
          case '3':
          case '4':
          case '5':
          case '6':
          case '7':
          case '8':
          case '9':
            s = MatchCapture(m, s, static_cast<unsigned char>(*(p + 1)));
            if (s) {
              p += 2;
              continue;
            }
            break;
          default:
            goto item;
        }
        break;
      default:
      item : {
        const char* ep = ClassEnd(m, p);
        const char suffix = Suffix(m, ep);
        if (!SingleMatch(m, s, p, ep)) {
          if (suffix == '*' || suffix == '?' || suffix == '-') {  // may match nothing
            p = ep + 1;
            continue;
          }
          s = nullptr;
        } else {
          switch (suffix) {
            case '?':
              if (const char* res = DoMatch(m, s + 1, ep + 1)) {
                s = res;
              } else {
                p = ep + 1;
                continue;
              }
              break;
            case '+':
              s = MaxExpand(m, s + 1, p, ep);
              break;
            case '*':
              s = MaxExpand(m, s, p, ep);
              break;
            case '-':
              s = MinExpand(m, s, p, ep);
              break;
            default:
              s++;
              p = ep;
              continue;
          }
        }
        break;
      }
    }
    break;
  }
  m.depth++;
  return s;
}

// Capture `i` of the last match (the whole match when the pattern has none);
// a position capture is pushed and reported as kCapPosition.
ptrdiff_t GetCapture(Match& m, int i, const char* s, const char* e, const char** cap) {
  if (i >= m.level) {
    if (i != 0) luaL_error(m.L, "invalid capture index %%%d", i + 1);
    *cap = s;
    return e - s;
  }
  const ptrdiff_t len = m.capture[i].len;
  *cap = m.capture[i].init;
  if (len == kCapUnfinished) luaL_error(m.L, "unfinished capture");
  // Positions count from 1: a capture two characters into the string gives 3. This is the one case
  // where a value is pushed, so callers check for kCapPosition before adding their own.
  if (len == kCapPosition) lua_pushinteger(m.L, (m.capture[i].init - m.srcInit) + 1);
  return len;
}

void PushCapture(Match& m, int i, const char* s, const char* e) {
  const char* cap;
  const ptrdiff_t len = GetCapture(m, i, s, e, &cap);
  if (len != kCapPosition) lua_pushlstring(m.L, cap, static_cast<size_t>(len));
}

int PushCaptures(Match& m, const char* s, const char* e) {
  const int n = (m.level == 0 && s) ? 1 : m.level;
  luaL_checkstack(m.L, n, "too many captures");
  for (int i = 0; i < n; i++) PushCapture(m, i, s, e);
  return n;
}

// Gives a position counted from 1. Negative values count from the end: -2 in a string of 5 gives
// 4, and -9 is held at 1. A position past the end is passed through, so callers compare it with
// the length.
size_t StartIndex(lua_Integer pos, size_t len) {
  if (pos > 0) return static_cast<size_t>(pos);
  if (pos == 0) return 1;
  if (pos < -static_cast<lua_Integer>(len)) return 1;
  return len + static_cast<size_t>(pos) + 1;
}

bool NoSpecials(const char* p, size_t lp) {
  for (size_t i = 0; i < lp; i++)
    if (std::strchr("^$*+?.([%-", p[i]) && p[i] != '\0') return false;
  return true;
}

// A plain search; each candidate costs the bytes it compares.
const char* FindPlain(Match& m, const char* s1, size_t l1, const char* s2, size_t l2) {
  if (l2 == 0) return s1;
  if (l2 > l1) return nullptr;
  // memchr finds the first byte, so memcmp needs only the others. Reducing l1 by the same amount
  // leaves only starts where the whole text fits: 3 bytes in 10 have 8.
  l2--;
  l1 -= l2;
  const char* init;
  while (l1 > 0 && (init = static_cast<const char*>(std::memchr(s1, *s2, l1))) != nullptr) {
    Step(m, 1 + l2 / 16);
    init++;
    if (std::memcmp(init, s2 + 1, l2) == 0) return init - 1;
    l1 -= static_cast<size_t>(init - s1);
    s1 = init;
  }
  return nullptr;
}

int FindOrMatch(lua_State* L, bool find) {
  size_t ls, lp;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  const size_t init = StartIndex(luaL_optinteger(L, 3, 1), ls) - 1;
  if (init > ls) {
    lua_pushnil(L);
    return 1;
  }
  Match m;
  if (find && (lua_toboolean(L, 4) || NoSpecials(p, lp))) {
    Prepare(m, L, "string.find", s, ls, p, lp);
    const char* at = FindPlain(m, s + init, ls - init, p, lp);
    Settle(m);
    if (at) {
      lua_pushinteger(L, (at - s) + 1);
      lua_pushinteger(L, static_cast<lua_Integer>((at - s) + lp));
      return 2;
    }
  } else {
    const char* s1 = s + init;
    // A leading '^' is taken off here and limits the search to one start. DoMatch itself gives '^'
    // no meaning, so in gmatch it is a plain character.
    const bool anchor = lp > 0 && *p == '^';
    if (anchor) {
      p++;
      lp--;
    }
    Prepare(m, L, find ? "string.find" : "string.match", s, ls, p, lp);
    do {
      Restart(m);
      if (const char* res = DoMatch(m, s1, p)) {
        Settle(m);
        if (find) {
          lua_pushinteger(L, (s1 - s) + 1);
          // `res` is one past the match, which equals the inclusive end counted from 1: "l+" in
          // "hello" gives 3 and 4.
          lua_pushinteger(L, res - s);
          return PushCaptures(m, nullptr, nullptr) + 2;
        }
        return PushCaptures(m, s1, res);
      }
    } while (s1++ < m.srcEnd && !anchor);
    Settle(m);
  }
  lua_pushnil(L);
  return 1;
}

int Find(lua_State* L) { return FindOrMatch(L, true); }
int MatchFn(lua_State* L) { return FindOrMatch(L, false); }

struct GMatch {
  const char* src;
  const char* p;
  const char* lastMatch;
  Match m;
};

int GMatchStep(lua_State* L) {
  auto* g = static_cast<GMatch*>(lua_touserdata(L, lua_upvalueindex(3)));
  g->m.L = L;  // the iterator may run in another coroutine than its maker
  for (const char* src = g->src; src <= g->m.srcEnd; src++) {
    Restart(g->m);
    const char* e = DoMatch(g->m, src, g->p);
    // An empty match where the last one ended is skipped: "%a*" on "ab c" gives "ab" and "c",
    // without an empty string after either.
    if (e && e != g->lastMatch) {
      Settle(g->m);
      g->src = g->lastMatch = e;
      return PushCaptures(g->m, src, e);
    }
  }
  Settle(g->m);
  return 0;
}

int GMatchFn(lua_State* L) {
  size_t ls, lp;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  size_t init = StartIndex(luaL_optinteger(L, 3, 1), ls) - 1;
  lua_settop(L, 2);  // the closure keeps both strings alive
  auto* g = static_cast<GMatch*>(lua_newuserdatauv(L, sizeof(GMatch), 0));
  if (init > ls) init = ls + 1;
  Prepare(g->m, L, "string.gmatch", s, ls, p, lp);
  g->src = s + init;
  g->p = p;
  g->lastMatch = nullptr;
  lua_pushcclosure(L, GMatchStep, 3);
  return 1;
}

void AddString(Match& m, luaL_Buffer* b, const char* s, const char* e) {
  lua_State* L = m.L;
  size_t l;
  const char* news = lua_tolstring(L, 3, &l);
  const char* p;
  while ((p = static_cast<const char*>(std::memchr(news, kEscape, l))) != nullptr) {
    luaL_addlstring(b, news, static_cast<size_t>(p - news));
    p++;
    if (*p == kEscape) {
      luaL_addchar(b, *p);
    } else if (*p == '0') {
      luaL_addlstring(b, s, static_cast<size_t>(e - s));
    } else if (std::isdigit(static_cast<unsigned char>(*p))) {
      const char* cap;
      const ptrdiff_t len = GetCapture(m, *p - '1', s, e, &cap);
      // GetCapture left the position on the stack, and luaL_addvalue takes it from there.
      if (len == kCapPosition)
        luaL_addvalue(b);
      else
        luaL_addlstring(b, cap, static_cast<size_t>(len));
    } else {
      luaL_error(L, "invalid use of '%c' in replacement string", kEscape);
    }
    l -= static_cast<size_t>(p + 1 - news);
    news = p + 1;
  }
  luaL_addlstring(b, news, l);
}

// Adds the replacement of the match s..e; false when the original text stays.
bool AddValue(Match& m, luaL_Buffer* b, const char* s, const char* e, int tr) {
  lua_State* L = m.L;
  switch (tr) {
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      const int n = PushCaptures(m, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      PushCapture(m, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      AddString(m, b, s, e);
      return true;
  }
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    luaL_addlstring(b, s, static_cast<size_t>(e - s));
    return false;
  }
  if (!lua_isstring(L, -1)) return luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  luaL_addvalue(b);
  return true;
}

int GSub(lua_State* L) {
  size_t srcl, lp;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checklstring(L, 2, &lp);
  const char* lastMatch = nullptr;
  const int tr = lua_type(L, 3);
  const lua_Integer maxN = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
  const bool anchor = lp > 0 && *p == '^';
  lua_Integer n = 0;
  bool changed = false;
  Match m;
  luaL_Buffer b;
  luaL_argexpected(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                   "string/function/table");
  luaL_buffinit(L, &b);
  if (anchor) {
    p++;
    lp--;
  }
  Prepare(m, L, "string.gsub", src, srcl, p, lp);
  while (n < maxN) {
    Restart(m);
    const char* e = DoMatch(m, src, p);
    if (e && e != lastMatch) {
      n++;
      // The replacement may call into Lua, which counts its own work.
      Settle(m);
      // AddValue must stay the left operand: after a first change, `||` would otherwise skip it
      // and lose the replacement.
      changed = AddValue(m, &b, src, e, tr) || changed;
      src = lastMatch = e;
    } else if (src < m.srcEnd) {
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor) break;
  }
  Settle(m);
  if (!changed) {
    lua_pushvalue(L, 1);
  } else {
    luaL_addlstring(&b, src, static_cast<size_t>(m.srcEnd - src));
    luaL_pushresult(&b);
  }
  lua_pushinteger(L, n);
  return 2;
}

// ---- table loops over a range the script names ----

// A table argument, or a value whose metatable gives what the loop needs.
void CheckTable(lua_State* L, int arg, bool read, bool write, bool length) {
  if (lua_type(L, arg) == LUA_TTABLE) return;
  int n = 1;
  // Each lookup leaves its value on the stack, and `n` counts them together with the metatable so
  // that the pop below removes them all.
  const auto has = [&](const char* key) {
    lua_pushstring(L, key);
    return lua_rawget(L, -(++n)) != LUA_TNIL;
  };
  if (lua_getmetatable(L, arg) && (!read || has("__index")) && (!write || has("__newindex")) &&
      (!length || has("__len")))
    lua_pop(L, n);
  else
    luaL_checktype(L, arg, LUA_TTABLE);
}

lua_Integer Length(lua_State* L, int arg) {
  CheckTable(L, arg, true, true, true);
  return luaL_len(L, arg);
}

// Unsigned subtraction, because the span between two signed integers can be larger than
// lua_Integer holds. Callers first check that `to` is above `from`.
lua_Unsigned Distance(lua_Integer from, lua_Integer to) {
  return static_cast<lua_Unsigned>(to) - static_cast<lua_Unsigned>(from);
}

int Insert(lua_State* L) {
  // The first empty slot, wrapping as the stock library's does.
  const lua_Integer e = static_cast<lua_Integer>(static_cast<lua_Unsigned>(Length(L, 1)) + 1u);
  lua_Integer pos;
  switch (lua_gettop(L)) {
    case 2:
      pos = e;
      break;
    case 3: {
      pos = luaL_checkinteger(L, 2);
      luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u < static_cast<lua_Unsigned>(e), 2, "position out of bounds");
      // The whole shift is charged before the first element moves, so an error from the budget
      // leaves the table as it was. With 3 elements and position 2, two are moved, last first so
      // that none is overwritten.
      if (e > pos) ChargeSteps(L, Distance(pos, e), "table.insert");
      for (lua_Integer i = e; i > pos; i--) {
        lua_geti(L, 1, i - 1);
        lua_seti(L, 1, i);
      }
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  lua_seti(L, 1, pos);
  return 0;
}

int Remove(lua_State* L) {
  const lua_Integer size = Length(L, 1);
  lua_Integer pos = luaL_optinteger(L, 2, size);
  if (pos != size)  // the stock library names the table here
    luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u <= static_cast<lua_Unsigned>(size), 1,
                  "position out of bounds");
  // This value stays on the stack beneath the balanced loop below and is the result. Removing
  // position 2 of 4 moves two elements down and clears slot 4.
  lua_geti(L, 1, pos);
  if (pos < size) ChargeSteps(L, Distance(pos, size), "table.remove");
  for (; pos < size; pos++) {
    lua_geti(L, 1, pos + 1);
    lua_seti(L, 1, pos);
  }
  lua_pushnil(L);
  lua_seti(L, 1, pos);
  return 1;
}

int Move(lua_State* L) {
  const lua_Integer f = luaL_checkinteger(L, 2);
  const lua_Integer e = luaL_checkinteger(L, 3);
  const lua_Integer t = luaL_checkinteger(L, 4);
  const int tt = !lua_isnoneornil(L, 5) ? 5 : 1;
  CheckTable(L, 1, true, false, false);
  CheckTable(L, tt, false, true, false);
  if (e >= f) {
    // This check and the next keep e - f + 1 and t + n - 1 within lua_Integer, so the index sums
    // below cannot overflow.
    luaL_argcheck(L, f > 0 || e < LUA_MAXINTEGER + f, 3, "too many elements to move");
    const lua_Integer n = e - f + 1;
    luaL_argcheck(L, t <= LUA_MAXINTEGER - n + 1, 4, "destination wrap around");
    ChargeSteps(L, static_cast<uint64_t>(n), "table.move");
    // Copying upwards works when the target starts past the source's end, at or before its start,
    // or in another table. Otherwise the ranges overlap: moving 1..3 to 2 upwards would spread
    // element 1 over all the slots, so the copy runs from the end.
    if (t > e || t <= f || (tt != 1 && !lua_compare(L, 1, tt, LUA_OPEQ))) {
      for (lua_Integer i = 0; i < n; i++) {
        lua_geti(L, 1, f + i);
        lua_seti(L, tt, t + i);
      }
    } else {
      for (lua_Integer i = n - 1; i >= 0; i--) {
        lua_geti(L, 1, f + i);
        lua_seti(L, tt, t + i);
      }
    }
  }
  lua_pushvalue(L, tt);
  return 1;
}

// ---- functions whose work is linear in the data they go through ----

// One step of budget for this many bytes a function copies or converts: a
// loop over a large string would otherwise run for seconds per instruction
// the count sees.
constexpr uint64_t kBytesPerStep = 16;

// Calls the stock function (upvalue 1) and charges the bytes of its string
// results (upvalue 2 names it).
int ChargedByResult(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  const int results = lua_gettop(L);
  uint64_t bytes = 0;
  for (int i = 1; i <= results; i++)
    if (lua_type(L, i) == LUA_TSTRING) bytes += lua_rawlen(L, i);
  // The size is known only once the call is done, so the charge follows the work. A result of 100
  // bytes costs 6 steps.
  ChargeSteps(L, bytes / kBytesPerStep, lua_tostring(L, lua_upvalueindex(2)));
  return results;
}

// A full collection (or a step, which may finish one) goes through the whole
// heap: charged by its size before it starts.
int ChargedCollect(lua_State* L) {
  const char* option = luaL_optstring(L, 1, "collect");
  if (std::strcmp(option, "collect") == 0 || std::strcmp(option, "step") == 0) {
    // lua_gc reports kilobytes, so a count of 2048 comes to 131072 steps. Other options, such as
    // "count", pass without a charge.
    const uint64_t heap = static_cast<uint64_t>(lua_gc(L, LUA_GCCOUNT)) * 1024u;
    ChargeSteps(L, heap / kBytesPerStep, "collectgarbage");
  }
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// Takes the function now in the table as upvalue 1, so the stock library must be open first, and
// wrapping a name a second time would charge its results twice.
void WrapByResult(lua_State* L, const char* table, const char* name) {
  lua_getglobal(L, table);
  lua_getfield(L, -1, name);
  lua_pushfstring(L, "%s.%s", table, name);
  lua_pushcclosure(L, ChargedByResult, 2);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

void SetField(lua_State* L, const char* table, const char* name, lua_CFunction fn) {
  lua_getglobal(L, table);
  lua_pushcfunction(L, fn);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace

// Replaces entries of the standard tables in place, so the string, table and base libraries must
// be open before this runs. Method calls such as s:find() are covered too, because the string
// metatable looks names up in the same table.
void OpenCountedLibrary(lua_State* L) {
  SetField(L, LUA_STRLIBNAME, "find", Find);
  SetField(L, LUA_STRLIBNAME, "match", MatchFn);
  SetField(L, LUA_STRLIBNAME, "gmatch", GMatchFn);
  SetField(L, LUA_STRLIBNAME, "gsub", GSub);
  SetField(L, LUA_TABLIBNAME, "insert", Insert);
  SetField(L, LUA_TABLIBNAME, "remove", Remove);
  SetField(L, LUA_TABLIBNAME, "move", Move);
  for (const char* name : {"rep", "upper", "lower", "reverse", "sub", "format"}) WrapByResult(L, LUA_STRLIBNAME, name);
  WrapByResult(L, LUA_TABLIBNAME, "concat");
  lua_getglobal(L, "collectgarbage");
  lua_pushcclosure(L, ChargedCollect, 1);
  lua_setglobal(L, "collectgarbage");
}

}  // namespace engine::script
