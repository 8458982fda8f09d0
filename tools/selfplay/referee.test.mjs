// The referee's own tests: a fake engine commits one fault each, and the referee must report it.
//   node --test tools/selfplay/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import { Referee, Side, checkInfo } from './referee.mjs';
import { positionFromFen, INITIAL_FEN, parseEngineMove, chess960Fen, gameEnd, repetitionKey } from './rules.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const fake = join(here, 'fake_engine.mjs');

async function faultsOf(mode, limits = { nodes: 100 }) {
  const referee = new Referee({ log: () => {} });
  // The fake engine is a Node script: run it through node.
  const side = (name, m) => new Side({ path: process.execPath, name, args: [fake, m] });
  const s1 = side('faulty', mode), s2 = side('good', 'good');
  await referee.playPair(s1, s2, { limits, maxPlies: 12, startFen: INITIAL_FEN, opening: [] });
  return referee.faults.map((f) => `${f.engine}:${f.kind}`);
}

for (const [mode, kind, limits] of [
  ['illegal', 'illegal move'],
  ['crash', 'crash'],
  ['double', 'extra bestmove'],
  ['badinfo', 'malformed info'],
  ['slow', 'time loss', { time: 1000, inc: 0 }],
  ['silent-quit', 'crash'],
]) {
  test(`reports ${kind} (${mode})`, async () => {
    const faults = await faultsOf(mode, limits);
    assert.ok(faults.includes(`faulty:${kind}`), faults.join(', ') || 'no fault');
    assert.ok(!faults.some((f) => f.startsWith('good:')), faults.join(', '));
  });
}

test('reports a hang', { timeout: 30000 }, async () => {
  const faults = await faultsOf('hang', { nodes: 100, timeoutMs: 1500 });
  assert.ok(faults.includes('faulty:hang'), faults.join(', '));
});

test('a fault-free pair reports nothing', async () => {
  assert.deepEqual(await faultsOf('good'), []);
});

test('info lines are checked field by field and the pv move by move', () => {
  const pos = positionFromFen(INITIAL_FEN);
  assert.equal(checkInfo('info depth 3 seldepth 4 multipv 1 score cp 20 nodes 10 nps 5 time 2 pv e2e4 e7e5', pos, false, 1), null);
  assert.equal(checkInfo('info depth 1 score mate -3 upperbound pv d2d4', pos, false, 1), null);
  assert.equal(checkInfo('info string anything goes here', pos, false, 1), null);
  assert.match(checkInfo('info depth 3 pv e2e4 e2e4', pos, false, 1), /pv move 2/);
  assert.match(checkInfo('info depth x', pos, false, 1), /depth/);
  assert.match(checkInfo('info multipv 2 pv e2e4', pos, false, 1), /multipv/);
  assert.match(checkInfo('info depth 1 score cp pv e2e4', pos, false, 1), /bad score/);
  assert.match(checkInfo('info depth 1 bogus 3', pos, false, 1), /unknown/);
  assert.match(checkInfo('info currmove e2e5', pos, false, 1), /currmove/);
});

test('castling notation follows the variant', () => {
  const pos = positionFromFen('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1');
  assert.ok(parseEngineMove(pos, 'e1g1', false).move);
  assert.ok(parseEngineMove(pos, 'e1h1', false).error);
  assert.ok(parseEngineMove(pos, 'e1h1', true).move);
  assert.ok(parseEngineMove(pos, 'e1g1', true).error);
  assert.ok(parseEngineMove(pos, 'e1c1', false).move);
  assert.ok(parseEngineMove(pos, 'e7e5', false).error);
});

test('game ends and repetitions', () => {
  assert.equal(gameEnd(positionFromFen('7k/6Q1/6K1/8/8/8/8/8 b - - 0 1'), 1).reason, 'checkmate');
  assert.equal(gameEnd(positionFromFen('7k/5Q2/6K1/8/8/8/8/8 b - - 0 1'), 1).reason, 'stalemate');
  assert.equal(gameEnd(positionFromFen('7k/8/6K1/8/8/8/8/8 b - - 0 1'), 1).reason, 'insufficient material');
  assert.equal(gameEnd(positionFromFen('7k/8/6K1/8/8/8/8/7R b - - 100 80'), 1).reason, 'fifty-move rule');
  assert.equal(gameEnd(positionFromFen(INITIAL_FEN), 3).reason, 'threefold repetition');
  assert.equal(gameEnd(positionFromFen(INITIAL_FEN), 2), null);
  // An en-passant square that no pawn can use does not make a different position.
  assert.equal(repetitionKey(positionFromFen('4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1')),
    repetitionKey(positionFromFen('4k3/8/8/8/4P3/8/8/4K3 b - - 0 1')));
});

test('Chess960 numbering gives the standard array at 518', () => {
  assert.equal(chess960Fen(518).split(' ')[0], 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR');
  for (const n of [0, 959, 333]) assert.ok(positionFromFen(chess960Fen(n)));
});
