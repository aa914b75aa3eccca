# The loops of the language comparison in Python 3; prints the loop's time in milliseconds.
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
        x = x + i * 0.5 / 3.0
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


loop = globals()[sys.argv[1]]
start = time.perf_counter()
loop()
print(f"{(time.perf_counter() - start) * 1000:.1f}")
