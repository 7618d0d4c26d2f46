#!/usr/bin/env python3
"""Fails when a call with arguments is made inside a co_await expression.

GCC 12 (Debian bookworm's compiler) destroys the arguments of a call twice when that call is the
operand of co_await and the awaited task throws: `co_await post(request, body)` frees `body`
twice on an error reply, a heap corruption that shows up far away. So a coroutine is called in a
statement of its own and awaited afterwards (CONTRIBUTING.md, "Coroutines"):

    auto sent = post(request, body);
    co_await std::move(sent);

The check finds every co_await whose operand calls a function with arguments. What is awaited
may still be built in place: std::move(task), qCoro(...) (QCoro's awaitable wrappers, not
coroutines) and an awaitable type constructed by name (`co_await ReplyEnd(reply)`); a call
without arguments has nothing to destroy twice. Drop this check (and the rule) once the tree
no longer builds with GCC 12.

Each run first checks itself on a table of planted cases (ROWS), so a check that no longer
finds the fault fails rather than passing on a clean tree.
"""
import os
import re
import sys

FOLDERS = ('app', 'host', 'tests', 'tools', 'bench')
# Callees whose call builds an awaitable rather than starting a coroutine.
ALLOWED = re.compile(r'^(std::move|qCoro|QCoro::\w+|(\w+::)*[A-Z]\w*)$')


def strip(text):
    """The source with comments, string and character literals blanked (lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(')' + (m.group(1) if m else '') + '"', i)
            j = n if end < 0 else end + len(m.group(1) if m else '') + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * (j - i - 1) + (c if j < n else ''))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def group_end(code, i):
    """The index just past the bracket group that opens at code[i]."""
    pairs = {'(': ')', '[': ']', '{': '}'}
    stack = [pairs[code[i]]]
    i += 1
    while i < len(code) and stack:
        if code[i] in pairs:
            stack.append(pairs[code[i]])
        elif code[i] == stack[-1]:
            stack.pop()
        i += 1
    return i


NAME = re.compile(r'\s*(::)?\s*[A-Za-z_]\w*(\s*<[\w\s:,*&<>]*>)?')
MEMBER = re.compile(r'\s*(::|\.|->)')


def awaited_calls(code, start):
    """The calls of the postfix expression that co_await applies to, as (callee, arguments):
    `a.b(x).c(y)` gives [('a.b', 'x'), ('c', 'y')]. The awaited operand ends where the postfix
    expression does (co_await binds tighter than any binary operator)."""
    calls = []
    i = start
    callee = ''
    while i < len(code):
        name = NAME.match(code, i)
        if name:
            callee += re.sub(r'\s+', '', name.group(0))
            i = name.end()
        rest = code[i:]
        spaces = len(rest) - len(rest.lstrip())
        if i + spaces < len(code) and code[i + spaces] in '([':
            j = group_end(code, i + spaces)
            if code[i + spaces] == '(':
                if callee:
                    calls.append((re.sub(r'<.*>', '', callee), code[i + spaces + 1:j - 1].strip()))
                elif not calls:
                    calls.extend(awaited_calls(code, i + spaces + 1))  # co_await (expression)
            i = j
            callee = ''
        member = MEMBER.match(code, i)
        if member and NAME.match(code, member.end()):
            callee += member.group(1) if callee else ''
            i = member.end()
            continue
        if not (i + spaces < len(code) and code[i + spaces] in '(['):
            break
    return calls


def violations(text):
    code = strip(text)
    wrong = []
    for match in re.finditer(r'\bco_await\b', code):
        calls = awaited_calls(code, match.end())
        if not calls:
            continue
        callee, arguments = calls[-1]
        head = calls[0][0]
        # qCoro(socket).waitForConnected(5s) awaits QCoro's wrapper, not a coroutine.
        if not arguments or ALLOWED.match(callee) or head == 'qCoro':
            continue
        wrong.append((code.count('\n', 0, match.start()) + 1, callee))
    return wrong


def source_files(root):
    for top in FOLDERS:
        for folder, dirs, names in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if d not in ('corpus', 'assets')]
            for name in names:
                if name.endswith(('.h', '.cpp')):
                    yield os.path.join(folder, name)


# Planted cases: (source, the callees the check must name).
ROWS = [
    ('co_await post(request, body);', ['post']),
    ('const auto user = co_await m_network->fetchUser(id);', ['m_network->fetchUser']),
    ('co_return co_await connection.request(command,\n    arguments);', ['connection.request']),
    ('co_await test::FakeSecureStore::read(key);', ['test::FakeSecureStore::read']),
    ('auto x = co_await std::move(task) + co_await  other( a );', ['other']),
    ('co_await fetch<UserModel>(id);', ['fetch']),
    ('co_await (post(request, body));', ['post']),
    ('co_await std::move(sent);', []),
    ('co_await reads[i];', []),
    ('co_await previous->wait();', []),
    ('co_await sent;', []),
    ('co_await ensureOpen();', []),
    ('co_await qCoro(this, &Completion::finished);', []),
    ('ok = co_await qCoro(m_socket).waitForConnected(std::chrono::milliseconds(5000));', []),
    ('co_await ReplyEnd(rawReply);', []),
    ('// co_await post(request, body) is the fault\nauto s = post(request, body);', []),
    ('log("co_await post(request, body)");', []),
]


def run_rows():
    failed = 0
    for source, expected in ROWS:
        got = [callee for _, callee in violations(source)]
        if got != expected:
            failed += 1
            print(f'row failed: {source!r}: found {got}, expected {expected}')
    print(f'{len(ROWS) - failed} of {len(ROWS)} planted rows behave')
    return failed == 0


def main(argv):
    root = argv[0] if argv else os.path.join(os.path.dirname(__file__), '..', '..')
    ok = run_rows()
    wrong = []
    for path in source_files(root):
        with open(path, encoding='utf-8') as source:
            for line, callee in violations(source.read()):
                wrong.append(f'{os.path.relpath(path, root)}:{line}: {callee}(...) is called inside co_await; '
                             'start it in a statement of its own and await it afterwards')
    for line in wrong:
        print(line)
    print(f'{len(wrong)} coroutine calls inside co_await (GCC 12 destroys their arguments twice on a throw)')
    return 0 if ok and not wrong else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
