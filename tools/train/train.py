"""Trains the network on self-play records and exports it in the engine's file layout.

    /usr/bin/python3 tools/train/train.py --data DIR_OR_SHARD... --out NET.nnue [options]

The loss compares win probabilities: the network's value and the search score each pass through a sigmoid,
and the target blends the score's probability with the game result.
"""
import argparse
import math
import os
import sys
import time

# OpenBLAS's own threads fight the other threads for the cores; torch's threads are enough.
os.environ.setdefault('OPENBLAS_NUM_THREADS', '1')
import numpy as np  # noqa: E402
import torch  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from data import features, load, load_classical, split  # noqa: E402
from model import Kernel, Network, export, integer_eval  # noqa: E402

TEMPO = 28  # the engine adds this to the network's value x 5/4


def engine_value(raw):
    return raw * 1.25 + TEMPO


class Batches(torch.utils.data.Dataset):
    """Batch i of an epoch: a slice of a seeded permutation of the training rows."""

    def __init__(self, records, classical, rows, batch, seed):
        self.records, self.classical, self.rows, self.batch, self.seed = records, classical, rows, batch, seed
        self.set_epoch(0)

    def set_epoch(self, epoch):
        """A new order of the rows, made before the epoch's workers start so that they share it, and which
        half of them are seen mirrored this time (twice the positions for the same games)."""
        rng = np.random.default_rng(self.seed + 1000003 * epoch)
        self.order = self.rows[rng.permutation(len(self.rows))]
        self.mirrored = rng.random(len(self.records)) < 0.5

    def __len__(self):
        return len(self.rows) // self.batch

    def __getitem__(self, i):
        pick = np.sort(self.order[i * self.batch:(i + 1) * self.batch])
        return to_tensors(self.records[pick], self.classical[pick], self.mirrored[pick])


def to_tensors(rec, classical, mirrored=None):
    us, them, offsets, _ = features(rec, mirrored)
    return (us, them, offsets, torch.from_numpy(rec['score'].astype(np.float32)),
            torch.from_numpy(rec['result'].astype(np.float32)), torch.from_numpy(classical.astype(np.float32)))


class Target:
    """The win probability the network learns: the search score's, blended with the game result and,
    optionally, the classical evaluation's (a smooth teacher that keeps a small data set from being
    memorised)."""

    def __init__(self, scale, score_weight, classical_weight):
        self.scale, self.score_weight, self.classical_weight = scale, score_weight, classical_weight

    def loss(self, net, batch):
        us, them, offsets, score, result, classical = batch
        predicted = torch.sigmoid(engine_value(net(us, them, offsets, offsets)) / self.scale)
        result_weight = 1 - self.score_weight - self.classical_weight
        target = (self.score_weight * torch.sigmoid(score / self.scale) + result_weight * (result + 1) / 2 +
                  self.classical_weight * torch.sigmoid(classical / self.scale))
        return torch.mean((predicted - target) ** 2)


def evaluate(net, records, classical, rows, target, batch=16384):
    net.eval()
    total, n = 0.0, 0
    with torch.no_grad():
        for i in range(0, len(rows), batch):
            b = to_tensors(records[rows[i:i + batch]], classical[rows[i:i + batch]])
            total += target.loss(net, b).item() * len(b[3])
            n += len(b[3])
    net.train()
    return total / max(n, 1)


def check_export(net, q, records, rows, netfile, checker):
    """The float model against the integer values of the exported file, in raw network units: the trainer's
    integer reference always, the engine's own values (checker) when given. Returns (largest, mean
    difference to the engine or reference, positions where engine and reference disagree)."""
    rec = np.ascontiguousarray(records[rows])
    us, them, offsets, _ = features(rec)
    quantised = net.quantised
    with torch.no_grad():
        net.quantised = False
        fl = net(us, them, offsets, offsets).double().numpy()
        net.quantised = True
        simulated = net(us, them, offsets, offsets).double().numpy()
    net.quantised = quantised
    ref = integer_eval(q, us, them, offsets, len(rec))
    it, disagree = ref, 0
    if checker:
        import subprocess
        import tempfile
        with tempfile.NamedTemporaryFile(suffix='.bin') as tmp:
            rec.tofile(tmp.name)
            text = subprocess.run([checker, netfile, tmp.name], check=True, capture_output=True, text=True).stdout
        values = np.array([int(x) for x in text.split()], dtype=np.int64).reshape(-1, 2)
        assert len(values) == len(rec), 'the engine did not evaluate every position'
        it, classical = values[:, 0], values[:, 1]
        disagree = int((it != ref).sum())
        score = rec['score'].astype(np.float64)
        net = engine_value(it.astype(np.float64))
        # The same yardstick for both evaluators: the plain score-and-result target.
        sig = lambda x: 1 / (1 + np.exp(-x / 400))
        plain = 0.75 * sig(score) + 0.25 * (rec['result'] + 1) / 2
        for name, v in (('network', net), ('classical', classical)):
            print(f'{name} evaluation vs search score: mean absolute difference {np.abs(v - score).mean():.1f}, '
                  f'correlation {np.corrcoef(v, score)[0, 1]:.4f}, loss {np.mean((sig(v) - plain) ** 2):.5f}',
                  flush=True)
    d, ds = np.abs(fl - it), np.abs(simulated - it)
    return d.max(), d.mean(), ds.max(), ds.mean(), disagree


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--data', nargs='+', required=True, help='shard files or folders of shards')
    ap.add_argument('--out', required=True, help='network file to write')
    ap.add_argument('--epochs', type=int, default=30)
    ap.add_argument('--quantised-epochs', type=int, default=0,
                    help='the last N epochs train the network exactly as the engine computes it')
    ap.add_argument('--init', default='', help='start from a network this program saved (its NET.nnue path)')
    ap.add_argument('--epoch-size', type=int, default=0, help='positions per epoch (0: all training positions)')
    ap.add_argument('--batch', type=int, default=16384)
    ap.add_argument('--lr', type=float, default=1e-3)
    ap.add_argument('--lambda', dest='lam', type=float, default=0.75, help='weight of the score in the target')
    ap.add_argument('--classical-weight', type=float, default=0.0,
                    help='weight of the classical evaluation in the target (needs --checker)')
    ap.add_argument('--scale', type=float, default=400.0, help='internal units per sigmoid unit')
    ap.add_argument('--holdout', type=float, default=0.01, help='share of positions held out for validation')
    ap.add_argument('--workers', type=int, default=4, help='batch-making processes')
    ap.add_argument('--threads', type=int, default=0, help='torch threads (0: cores minus workers)')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--check-positions', type=int, default=10000)
    ap.add_argument('--checker', default='', help='velmar-netcheck program: compare with the engine\'s own values')
    ap.add_argument('--description', default='Velmar HalfKP 2x256-32-32-1, trained on Velmar self-play')
    args = ap.parse_args()

    torch.manual_seed(args.seed)
    threads = args.threads or max(1, (os.cpu_count() or 2) - args.workers)
    torch.set_num_threads(threads)
    records = load(args.data)
    classical = (load_classical(args.data, args.checker) if args.classical_weight > 0
                 else np.zeros(len(records), np.int16))
    target = Target(args.scale, args.lam, args.classical_weight)
    train_rows, held_rows = split(len(records), args.holdout, args.seed)
    print(f'{len(records)} positions: {len(train_rows)} training, {len(held_rows)} held out', flush=True)

    net = Network(Kernel(), args.seed)
    if args.init:
        net.load_state_dict(torch.load(args.init + '.pt'))
        net.ft.weight[:] = np.load(args.init + '.ft.npy')
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    data = Batches(records, classical, train_rows, args.batch, args.seed)
    steps = len(data) if not args.epoch_size else max(1, args.epoch_size // args.batch)
    total_steps = steps * args.epochs
    schedule = torch.optim.lr_scheduler.LambdaLR(
        optimiser, lambda s: 0.5 * (1 + math.cos(math.pi * min(s, total_steps) / total_steps)) * 0.98 + 0.02)
    val_rows = held_rows[:200000]
    start = time.time()
    seen = 0
    for epoch in range(args.epochs):
        net.quantised = epoch >= args.epochs - args.quantised_epochs
        data.set_epoch(epoch // max(1, len(data) // steps))
        sampler = range(epoch * steps % len(data), epoch * steps % len(data) + steps)
        sampler = [i % len(data) for i in sampler]
        loader = torch.utils.data.DataLoader(torch.utils.data.Subset(data, sampler), batch_size=None,
                                             num_workers=args.workers, prefetch_factor=4 if args.workers else 2)
        t0, running = time.time(), 0.0
        for step, batch in enumerate(loader):
            loss = target.loss(net, batch)
            optimiser.zero_grad(set_to_none=True)
            loss.backward()
            optimiser.step()
            schedule.step()
            net.ft.lr = schedule.get_last_lr()[0]
            net.clip()
            running += loss.item()
            seen += len(batch[3])
        rate = steps * args.batch / (time.time() - t0)
        val = evaluate(net, records, classical, val_rows, target) if len(val_rows) else float('nan')
        left = (time.time() - start) / (epoch + 1) * (args.epochs - epoch - 1)
        print(f'epoch {epoch + 1}/{args.epochs}{" (quantised)" if net.quantised else ""}: train loss {running / steps:.6f}, held-out loss {val:.6f}, '
              f'{rate:.0f} positions/s, lr {schedule.get_last_lr()[0]:.2e}, about {left / 60:.1f} min left',
              flush=True)
        export(net, args.out, args.description)

    q = export(net, args.out, args.description)
    if len(held_rows):
        worst, mean, sim_worst, sim_mean, disagree = check_export(net, q, records, held_rows[:args.check_positions],
                                                                  args.out, args.checker)
        who = 'engine' if args.checker else 'integer reference'
        count = min(len(held_rows), args.check_positions)
        print(f'exported network ({who}) vs float model on {count} held-out positions: largest difference '
              f'{worst:.2f}, mean {mean:.3f} (raw network units)', flush=True)
        print(f'exported network ({who}) vs the trainer\'s quantised model: largest difference {sim_worst:.2f}, '
              f'mean {sim_mean:.3f}', flush=True)
        if args.checker:
            print(f'engine vs integer reference: {disagree} positions differ', flush=True)
    np.save(args.out + '.ft.npy', net.ft.weight)
    torch.save(net.state_dict(), args.out + '.pt')
    print(f'wrote {args.out}; {seen} positions trained in {(time.time() - start) / 60:.1f} min')


if __name__ == '__main__':
    main()
