#!/usr/bin/env python3
"""Model of the library formatter's number text, written apart from the C++.

Writes random cases, one a line: kind TAB format TAB value TAB expected text.
kind is 'd' (a double given by its 64-bit pattern in hex), 'i' (a 32-bit
integer) or 'q' (a 64-bit integer). Python floats are IEEE doubles with the
same rounding as SSE2, so the digits come out as the library makes them.
"""
import argparse
import math
import random
import struct


def digit(x):
    return int(math.fmod(x, 10.0))


def fixed(x, precision, alt):
    for attempt in range(2):
        fraction = math.fmod(x, 1.0)
        whole = x - fraction
        reversed_digits = []
        while True:
            d = digit(whole)
            reversed_digits.append(str(d))
            whole = (whole - d) / 10
            if not whole >= 1:
                break
        text = ''.join(reversed(reversed_digits))
        if precision > 0 or alt:
            text += '.'
        scale = 1.0
        for _ in range(precision):
            scale /= 10
            fraction *= 10
            d = digit(fraction)
            fraction -= d
            text += str(d)
        if attempt == 1 or digit(fraction * 10) <= 5:
            return text
        x += scale


def scientific(x, count):
    """First digit, `count` further digits, exponent, and the value after rounding."""
    for attempt in range(2):
        m, scale, exponent = x, 1.0, 0
        if x >= 1:
            while m >= 10:
                m /= 10
                scale *= 10
                exponent += 1
        elif x != 0:
            while m < 1:
                m *= 10
                scale /= 10
                exponent -= 1
        first = digit(m)
        fraction = math.fmod(m, 1.0)
        rest = []
        for _ in range(count):
            scale /= 10
            fraction *= 10
            d = digit(fraction)
            fraction -= d
            rest.append(d)
        if attempt == 1 or digit(fraction * 10) <= 5 or math.isinf(x + scale):
            return first, rest, exponent, x
        x += scale


def exponent_text(letter, exponent, width):
    return letter + ('-' if exponent < 0 else '+') + str(abs(exponent)).rjust(width, '0')


def exponent_form(x, precision, alt, upper):
    first, rest, exponent, _ = scientific(x, precision)
    text = str(first)
    if precision > 0 or alt:
        text += '.' + ''.join(map(str, rest))
    return text + exponent_text('E' if upper else 'e', exponent, 3)


def general_form(x, precision, alt, upper):
    p = 6 if precision is None else max(precision, 1)
    first, rest, exponent, rounded = scientific(x, p - 1)
    nonzero = [k for k, d in enumerate(rest) if d != 0]
    last = nonzero[-1] if nonzero else -1
    if exponent < -4 or exponent >= p:
        kept = rest if alt else rest[:last + 1]
        text = str(first)
        if kept or alt:
            text += '.' + ''.join(map(str, kept))
        return text + exponent_text('E' if upper else 'e', exponent, 3)
    if alt:
        digits = p - 1 - exponent
    else:
        digits = max(last - exponent + 1, 0)
        if exponent < 0:
            digits = min(digits, p - 1 - exponent)
    return fixed(rounded, digits, alt)


def hex_form(x, precision, alt, upper):
    m, exponent = x, 0
    if x >= 1:
        while m >= 2:
            m /= 2
            exponent += 1
    elif x != 0:
        while m < 1:
            m *= 2
            exponent -= 1
    hexdigits = '0123456789ABCDEF' if upper else '0123456789abcdef'
    for attempt in range(2):
        fraction = math.fmod(m, 1.0)
        scale = 1.0
        text = '0x' + str(int(m))
        if precision > 0 or alt:
            text += '.'
        for _ in range(precision):
            scale /= 16
            fraction *= 16
            d = int(math.fmod(fraction, 16.0))
            fraction -= d
            text += hexdigits[d]
        if attempt == 1 or int(math.fmod(fraction * 16, 16.0)) <= 8:
            break
        m += scale
    return text + exponent_text('P' if upper else 'p', exponent, 1)


NAN_ROWS = ['1', '1.$', '1.#R', '1.#QO', '1.#QNB', '1.#QNAN']
INFINITY_ROWS = ['1', '1.$', '1.#J', '1.#IO', '1.#INF', '1.#INF']


def non_finite(is_nan, q, alt, fill):
    if q == 0:
        return '1.' if alt else '1'
    row = (NAN_ROWS if is_nan else INFINITY_ROWS)[min(q, 5)]
    if fill:
        row += '0' * (q - (len(row) - 2))
    return row


def float_body(value, conversion, precision, alt):
    upper = conversion in 'EGA'
    q = 6 if precision is None else precision
    if math.isnan(value) or math.isinf(value):
        is_nan = math.isnan(value)
        if conversion == 'f':
            return non_finite(is_nan, q, alt, True)
        if conversion in 'eE':
            return non_finite(is_nan, q, alt, True) + ('E' if upper else 'e') + '+000'
        if conversion in 'gG':
            return non_finite(is_nan, max(q - 1, 0), alt, False)
        return '0x' + non_finite(is_nan, q, alt, True) + ('P' if upper else 'p') + '+0'
    x = abs(value)
    if conversion == 'f':
        return fixed(x, q, alt)
    if conversion in 'eE':
        return exponent_form(x, q, alt, upper)
    if conversion in 'gG':
        return general_form(x, precision, alt, upper)
    return hex_form(x, q, alt, upper)


def lay_out(flags, width, zero_pad, sign, prefix, zeros, body):
    pad = max((width or 0) - zeros - len(sign) - len(prefix) - len(body), 0)
    if '-' in flags:
        return sign + prefix + '0' * zeros + body + ' ' * pad
    if zero_pad:
        return sign + prefix + '0' * (pad + zeros) + body
    return ' ' * pad + sign + prefix + '0' * zeros + body


def sign_of(negative, flags):
    if negative:
        return '-'
    return '+' if '+' in flags else ' ' if ' ' in flags else ''


def format_float(flags, width, precision, conversion, value):
    body = float_body(value, conversion, precision, '#' in flags)
    negative = value < 0  # never true for NaN or -0.0
    zero_pad = '0' in flags and '-' not in flags
    return lay_out(flags, width, zero_pad, sign_of(negative, flags), '', 0, body)


def format_integer(flags, width, precision, size, conversion, value):
    bits = 16 if size == 'h' else 64 if size in ('ll', 'I64') else 32
    magnitude = value & ((1 << bits) - 1)
    sign = ''
    if conversion in 'di':
        if magnitude >= 1 << (bits - 1):
            magnitude = (1 << bits) - magnitude
            sign = '-'
        else:
            sign = sign_of(False, flags)
    radix = {'o': 8, 'x': 16, 'X': 16}.get(conversion, 10)
    digits = ''
    while magnitude:
        digits = '0123456789abcdef'[magnitude % radix] + digits
        magnitude //= radix
    if conversion == 'X':
        digits = digits.upper()
    if not digits and precision == 0:
        digits = '0'
    prefix = {'o': '0', 'x': '0x', 'X': '0X'}.get(conversion, '') if '#' in flags else ''
    zeros = max((1 if precision is None else precision) - len(digits), 0)
    zero_pad = '0' in flags and '-' not in flags and precision is None
    return lay_out(flags, width, zero_pad, sign, prefix, zeros, digits)


def directive_text(flags, width, precision, size, conversion):
    text = '%' + flags
    if width is not None:
        text += str(width)
    if precision is not None:
        text += '.' + str(precision)
    return text + size + conversion


def random_flags(rng):
    return ''.join(c for c in '-+ #0' if rng.random() < 0.25)


def random_double(rng):
    choice = rng.random()
    if choice < 0.05:
        return rng.choice([0.0, -0.0, math.inf, -math.inf, math.nan, 1.7976931348623157e308,
                           5e-324, 2.2250738585072014e-308, 0.5, 1.0, 9.5, 0.95, 99.5])
    if choice < 0.25:
        # Near a rounding boundary of some precision.
        p = rng.randint(0, 8)
        return (rng.randint(0, 10 ** 6) + 0.5) / 10 ** p * rng.choice([1, -1])
    if choice < 0.4:
        return rng.randint(-10 ** 9, 10 ** 9) / rng.choice([1, 2, 4, 8, 16, 1000])
    magnitude = rng.uniform(1, 10) * 10.0 ** rng.randint(-30, 30)
    if rng.random() < 0.1:
        magnitude = rng.uniform(1, 10) * 10.0 ** rng.randint(-320, 300)
    return magnitude * rng.choice([1, -1])


def float_case(rng):
    conversion = rng.choice('feEgGaA')
    flags = random_flags(rng)
    width = rng.choice([None, None, rng.randint(0, 25)])
    precision = rng.choice([None, rng.randint(0, 12)])
    value = random_double(rng)
    if conversion == 'f' and abs(value) > 1e60:
        precision = rng.randint(0, 3)
    bits = struct.unpack('<Q', struct.pack('<d', value))[0]
    text = format_float(flags, width, precision, conversion, value)
    return 'd', directive_text(flags, width, precision, '', conversion), '%016x' % bits, text


def integer_case(rng):
    conversion = rng.choice('diuxXo')
    flags = random_flags(rng)
    width = rng.choice([None, rng.randint(0, 24)])
    precision = rng.choice([None, None, rng.randint(0, 24)])
    size = rng.choice(['', '', 'h', 'll', 'I64', 'l'])
    wide = size in ('ll', 'I64')
    bits = 64 if wide else 32
    value = rng.choice([0, 1, -1, (1 << (bits - 1)) - 1, -(1 << (bits - 1)),
                        rng.randint(-(1 << (bits - 1)), (1 << (bits - 1)) - 1),
                        rng.randint(-99999, 99999)])
    text = format_integer(flags, width, precision, size, conversion, value)
    return 'q' if wide else 'i', directive_text(flags, width, precision, size, conversion), str(value), text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('output')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--count', type=int, default=4000)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    with open(args.output, 'w', newline='\n') as out:
        for n in range(args.count):
            case = float_case(rng) if n % 3 else integer_case(rng)
            out.write('\t'.join(case) + '\n')


if __name__ == '__main__':
    main()
