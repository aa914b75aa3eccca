# The loops of the language comparison in Python 3; prints the loop's time in milliseconds and
# its result, which must be the QEL loop's.
#   python3 loops.py NAME
import sys
import time

N = 1_000_000


def twice(p):
    return p * 2


def integer():
    s = 0
    for i in range(N):
        s = s + i // 1000 * 3 - i // 2000
    return s


def real():
    x = 0.0
    for i in range(N):
        x = x + i * 0.5 / 4.0
    return x


def text():
    c = 0
    a, b = "ABC", "DEF"
    for i in range(N):
        t = a + b
        if t == "ABCDEF":
            c = c + 1
    return c


def array():
    a = [0] * 100
    for i in range(N):
        j = i - i // 100 * 100
        a[j] = a[j] + 1
    return a[0]


def call():
    s = 0
    for i in range(N):
        s = s + twice(1)
    return s


def fornext():
    s = 0
    for i in range(1, 1001):
        for j in range(1, 1001):
            k = i + j
            if k % 3 == 0:
                s = s + 1
            elif k % 3 == 1:
                s = s + 2
            else:
                s = s + 3
    return s


def select():
    s = 0
    for i in range(1, N + 1):
        k = i % 7
        if k == 0:
            s = s + 1
        elif k == 1:
            s = s + 3
        elif k == 2:
            s = s + 5
        elif k == 3:
            s = s - 2
        elif k == 4:
            s = s + 4
        else:
            s = s + 6
    return s


def bubble():
    n, v, a = 1500, 1, [0] * 1501
    for i in range(1, n + 1):
        v = (v * 1103 + 12345) % 65536
        a[i] = v % 1000
    for i in range(1, n):
        for j in range(1, n - i + 1):
            if a[j] > a[j + 1]:
                a[j], a[j + 1] = a[j + 1], a[j]
    s = 0
    for i in range(1, n + 1):
        s = s + a[i] * i
    return s


def shape(p):
    q = p * 3
    q = q - p // 2
    if q > 1000:
        q = q - 1000
    return q + 1


def funcbody():
    s = 0
    for i in range(N):
        s = s + shape(i % 1000)
    return s


def down(p):
    if p == 0:
        return 0
    return down(p - 1) + 1


def recursion():
    s = 0
    for _ in range(40000):
        s = s + down(25)
    return s


def fib(p):
    if p < 2:
        return p
    return fib(p - 1) + fib(p - 2)


def fibonacci():
    return fib(25)


def shaped(p):
    q = p * 3
    q = q - p // 2
    if q > 1000:
        q = q - 1000
    return q


def funcret():
    s = 0
    for i in range(N):
        s = s + shaped(i % 1000)
    return s


def textbuild():
    u = "abcd"
    for _ in range(10):
        u = u + u
    u = u[:4000]
    c = 0
    for _ in range(200):
        t = ""
        for _ in range(1000):
            t = t + "abcd"
        if t == u:
            c = c + 1
    return c


def gosub():
    state = {"s": 0, "i": 0}

    def bump():
        state["s"] = state["s"] + state["i"] // 1000

    while state["i"] < N:
        bump()
        state["i"] = state["i"] + 1
    return state["s"]


def incdec():
    s = i = 0
    while i < N:
        i += 1
        s += 1
        s += 1
        s -= 1
    return s


def width12(t):
    # Texts kept at the field's width of 12, as the QEL loop keeps them.
    return (t + " " * 12)[:12]


def textcmd():
    c = 0
    for _ in range(200000):
        t = width12("abc def")
        t = t.upper()
        t = t.rstrip(" ").rjust(12)
        t = width12(t.lstrip(" "))
        t = t[:4] + "xyz" + t[7:]
        t = width12(t[2:])
        if t.rstrip(" ") == "C xyz":
            c = c + 1
    return c


def report():
    v, qty, price, cat = 7, [0] * 1001, [0] * 1001, [0] * 1001
    for k in range(1, 1001):
        v = (v * 1103 + 12345) % 65536
        qty[k] = v % 20 + 1
        price[k] = v // 7 + 99
        cat[k] = v % 4 + 1
    g = h = 0
    for _ in range(500):
        g = 0
        sub = [0, 0, 0, 0, 0]
        for k in range(1, 1001):
            total = qty[k] * price[k]
            if total > 50000:
                total = total - total // 20
                h = h + 1
            c = cat[k]
            if c == 1:
                sub[1] = sub[1] + total
            elif c == 2:
                sub[2] = sub[2] + total
            elif c == 3:
                sub[3] = sub[3] + total
            else:
                sub[4] = sub[4] + total
        for i in range(1, 5):
            g = g + sub[i]
    return g // 100 + h


def strbuild():
    w = ["alpha", "beta", "gamma", "delta", "eps", "zeta", "eta", "theta", "iota", "kappa"]
    c = 0
    for i in range(1, 100001):
        line = ""
        for j in range(1, 11):
            line = line + w[(i + j) % 10] + ","
        if "alpha,beta" in line:
            c = c + 1
    return c


loop = globals()[sys.argv[1]]
start = time.perf_counter()
result = loop()
print(f"{(time.perf_counter() - start) * 1000:.1f} {result}")
