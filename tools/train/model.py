"""The HalfKP 2 x 256 -> 32 -> 32 -> 1 network, its integer export and an integer reference."""
import os
import struct

import numpy as np
import torch
from torch import nn

from data import FACTORS, FEATURES

# Training shares the weights of a piece on a square among nearby king squares (the king's square seen
# from its own side: one bucket per file on the back rank, file pairs on the second rank, halves on the
# third, one for the rest). With tens of millions of positions, 64 separate king squares only memorise
# games; the export copies each bucket's weights to its squares, so the file is an ordinary network.
KING_BUCKET = np.array([f for f in range(8)] + [8 + f // 2 for f in range(8)] + [12 + f // 4 for f in range(8)] +
                       [14] * 8 + [15] * 32, dtype=np.int64)  # [oriented king square]
BUCKETS = 16
FACTOR_BASE = BUCKETS * FACTORS

HIDDEN = 256
# Integer scales of the engine's inference: transformer outputs and hidden activations use 127 for 1.0,
# hidden weights 64 for 1.0, and the output is divided by 16.
ACT = 127
WEIGHT = 64
OUT_DIV = 16
# The output layer's float weights are multiplied by this, so that they start and train near 1.
OUT_SCALE = 600.0
HIDDEN_LIMIT = 127 / WEIGHT                       # int8 weights of the hidden layers
OUT_LIMIT = 127 * ACT / OUT_DIV / OUT_SCALE       # int8 output weights
FT_LIMIT = 32767 / ACT                            # int16 transformer weights

VERSION, NET_HASH, FT_HASH, LAYERS_HASH = 0x7AF32F16, 0x3E5AA6EE, 0x5D69D7B8, 0x63337156
DESCRIPTION_SIZE = 177
FILE_SIZE = 21022697


class Transformer:
    """The sparse first layer's weights with their own Adam state, stepped by the C++ kernel."""

    def __init__(self, kernel, seed):
        rng = np.random.default_rng(seed)
        self.kernel = kernel
        self.weight = (rng.standard_normal((FACTOR_BASE + FACTORS, HIDDEN)) * 0.05).astype(np.float32)
        self.weight[FACTOR_BASE:] = 0.0  # factors start neutral
        self.m = np.zeros_like(self.weight)
        self.v = np.zeros_like(self.weight)
        self.lr, self.step = 1e-3, 0
        self.training = True


def training_rows(features):
    """The bucketed row of each network feature (king square x 641 + piece-square)."""
    return KING_BUCKET[features // FACTORS] * FACTORS + features % FACTORS


class _TransformerSum(torch.autograd.Function):
    @staticmethod
    def forward(ctx, anchor, ft, idx, offsets, scale):
        out = np.empty((len(offsets), HIDDEN), dtype=np.float32)
        ft.kernel.forward(ft.weight, idx, offsets, scale, out)
        ctx.ft, ctx.idx, ctx.offsets, ctx.scale = ft, idx, offsets, scale
        return torch.from_numpy(out)

    @staticmethod
    def backward(ctx, grad):
        ft = ctx.ft
        ft.step += 1
        # Rounding passes the gradient straight through; integer units scale it.
        grad = grad.numpy() * (ctx.scale or 1.0)
        ft.kernel.adam(ft, ctx.idx, ctx.offsets, np.ascontiguousarray(grad, dtype=np.float32))
        return None, None, None, None, None


def _rounded(x, scale):
    """x in integer steps of 1/scale, rounded as the exporter rounds; the gradient passes straight through."""
    return x * scale + (torch.round(x * scale) - x * scale).detach()


def _floored(x):
    """floor(x) forward, identity backward: the engine's right shifts. The small lift keeps values that are
    whole numbers in exact arithmetic from falling one step below through float rounding."""
    return x + (torch.floor(x + 1e-3) - x).detach()


class Network(nn.Module):
    def __init__(self, kernel, seed=1):
        super().__init__()
        self.ft = Transformer(kernel, seed)
        self.ft_bias = nn.Parameter(torch.full((HIDDEN,), 0.5))
        # An input that needs a gradient, so that autograd calls the sparse layer's backward (its Adam step).
        self.anchor = nn.Parameter(torch.zeros(1))
        self.l1 = nn.Linear(2 * HIDDEN, 32)
        self.l2 = nn.Linear(32, 32)
        self.out = nn.Linear(32, 1)
        self.quantised = False

    def forward(self, us, them, offsets_us, offsets_them):
        """Raw network output (the engine's units before x5/4). With `quantised` set, every step computes
        exactly the engine's integers (weights rounded, shifts floored, the output truncated), with the
        gradients passing straight through the rounding: training then sees the network the engine runs."""
        us, them = np.asarray(us), np.asarray(them)
        offsets_us, offsets_them = np.asarray(offsets_us), np.asarray(offsets_them)
        idx = training_rows(np.concatenate([us, them])).astype(np.int32)
        offsets = np.concatenate([offsets_us, offsets_them + len(us)]).astype(np.int64)
        n = len(offsets_us)
        if not self.quantised:
            acc = _TransformerSum.apply(self.anchor, self.ft, idx, offsets, 0.0) + self.ft_bias
            x = torch.clamp(torch.cat([acc[:n], acc[n:]], dim=1), 0.0, 1.0)
            x = torch.clamp(self.l1(x), 0.0, 1.0)
            x = torch.clamp(self.l2(x), 0.0, 1.0)
            return self.out(x).squeeze(1) * OUT_SCALE
        # Integer units: activations 0..127, hidden weights x64, biases x127x64, output weights and bias in
        # steps of the file's output scale. Every sum stays below 2^24, so float32 holds it exactly.
        acc = _TransformerSum.apply(self.anchor, self.ft, idx, offsets, float(ACT)) + _rounded(self.ft_bias, ACT)
        x = torch.clamp(torch.cat([acc[:n], acc[n:]], dim=1), 0.0, ACT)
        for layer in (self.l1, self.l2):
            s = x @ _rounded(layer.weight, WEIGHT).t() + _rounded(layer.bias, ACT * WEIGHT)
            x = torch.clamp(_floored(s / WEIGHT), 0.0, ACT)
        scale = OUT_SCALE * OUT_DIV
        out = x @ _rounded(self.out.weight, scale / ACT).t() + _rounded(self.out.bias, scale)
        out = out.squeeze(1) / OUT_DIV
        return out + (torch.trunc(out) - out).detach()

    def clip(self):
        """Keeps every parameter inside the range its integer form can hold."""
        with torch.no_grad():
            self.l1.weight.clamp_(-128 / WEIGHT, HIDDEN_LIMIT)
            self.l2.weight.clamp_(-128 / WEIGHT, HIDDEN_LIMIT)
            self.out.weight.clamp_(-128 * ACT / OUT_DIV / OUT_SCALE, OUT_LIMIT)


def quantise(net):
    """The integer parameters in file order, as numpy arrays."""
    w = net.ft.weight.astype(np.float64)
    merged = w[:FACTOR_BASE].reshape(BUCKETS, FACTORS, HIDDEN)[KING_BUCKET] + w[FACTOR_BASE:][None, :, :]
    q = {}
    q['ft_bias'] = np.round(net.ft_bias.detach().double().numpy() * ACT).astype(np.int16)
    q['ft_weight'] = np.clip(np.round(merged.reshape(FEATURES, HIDDEN) * ACT), -32768, 32767).astype(np.int16)
    q['l1_bias'] = np.round(net.l1.bias.detach().double().numpy() * ACT * WEIGHT).astype(np.int32)
    q['l1_weight'] = np.clip(np.round(net.l1.weight.detach().double().numpy() * WEIGHT), -128, 127).astype(np.int8)
    q['l2_bias'] = np.round(net.l2.bias.detach().double().numpy() * ACT * WEIGHT).astype(np.int32)
    q['l2_weight'] = np.clip(np.round(net.l2.weight.detach().double().numpy() * WEIGHT), -128, 127).astype(np.int8)
    scale = OUT_SCALE * OUT_DIV
    q['out_bias'] = np.int32(np.round(net.out.bias.detach().double().numpy()[0] * scale))
    q['out_weight'] = np.clip(np.round(net.out.weight.detach().double().numpy()[0] * scale / ACT),
                              -128, 127).astype(np.int8)
    return q


class Kernel:
    """The compiled transformer kernel (tools/train/ft_kernel.cpp), built on first use."""

    def __init__(self, path=None):
        import ctypes
        import subprocess
        here = os.path.dirname(os.path.abspath(__file__))
        source = os.path.join(here, 'ft_kernel.cpp')
        path = path or os.path.join(os.environ.get('VELMAR_TRAIN_CACHE', '/tmp'), 'velmar_ft_kernel.so')
        if not os.path.exists(path) or os.path.getmtime(path) < os.path.getmtime(source):
            subprocess.check_call(['g++', '-O3', '-mavx2', '-mfma', '-fopenmp', '-shared', '-fPIC',
                                   '-o', path + '.tmp', source])
            os.replace(path + '.tmp', path)
        self.lib = ctypes.CDLL(path)
        self.c = ctypes

    def _ptr(self, a):
        return a.ctypes.data_as(self.c.c_void_p)

    def forward(self, weight, idx, offsets, scale, out):
        self.lib.ft_forward(self._ptr(weight), self.c.c_int(FACTOR_BASE), self._ptr(idx), self._ptr(offsets),
                            self.c.c_int(len(offsets)), self.c.c_int64(len(idx)), self.c.c_float(scale),
                            self._ptr(out))

    def adam(self, ft, idx, offsets, grad, beta1=0.9, beta2=0.999, eps=1e-8):
        f = self.c.c_float
        self.lib.ft_adam(self._ptr(ft.weight), self._ptr(ft.m), self._ptr(ft.v), self.c.c_int(FACTOR_BASE),
                         self._ptr(idx), self._ptr(offsets),
                         self.c.c_int(len(offsets)), self.c.c_int64(len(idx)), self._ptr(grad), f(ft.lr), f(beta1),
                         f(beta2), f(eps), self.c.c_int64(ft.step), f(FT_LIMIT / 2))


def export(net, path, description):
    q = quantise(net)
    text = description.encode()[:DESCRIPTION_SIZE].ljust(DESCRIPTION_SIZE, b' ')
    with open(path, 'wb') as f:
        f.write(struct.pack('<III', VERSION, NET_HASH, DESCRIPTION_SIZE))
        f.write(text)
        f.write(struct.pack('<I', FT_HASH))
        f.write(q['ft_bias'].astype('<i2').tobytes())
        f.write(q['ft_weight'].astype('<i2').tobytes())
        f.write(struct.pack('<I', LAYERS_HASH))
        f.write(q['l1_bias'].astype('<i4').tobytes())
        f.write(q['l1_weight'].astype('i1').tobytes())
        f.write(q['l2_bias'].astype('<i4').tobytes())
        f.write(q['l2_weight'].astype('i1').tobytes())
        f.write(struct.pack('<i', int(q['out_bias'])))
        f.write(q['out_weight'].astype('i1').tobytes())
    assert os.path.getsize(path) == FILE_SIZE, os.path.getsize(path)
    return q


def integer_eval(q, us, them, offsets, count):
    """The engine's integer inference on feature bags (numpy): raw output, truncated toward zero."""
    def accumulate(idx):
        rows = np.repeat(np.arange(count), np.diff(np.append(offsets, len(idx))))
        acc = np.tile(q['ft_bias'].astype(np.int64), (count, 1))
        np.add.at(acc, rows, q['ft_weight'][idx].astype(np.int64))
        return ((acc + 32768) % 65536 - 32768)  # 16-bit wrapping
    x = np.clip(np.concatenate([accumulate(us), accumulate(them)], axis=1), 0, 127)
    s1 = x @ q['l1_weight'].astype(np.int64).T + q['l1_bias']
    h1 = np.clip(s1 >> 6, 0, 127)
    s2 = h1 @ q['l2_weight'].astype(np.int64).T + q['l2_bias']
    h2 = np.clip(s2 >> 6, 0, 127)
    out = h2 @ q['out_weight'].astype(np.int64) + int(q['out_bias'])
    return np.trunc(out / OUT_DIV).astype(np.int64)
