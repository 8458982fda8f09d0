// The referee: plays games between two UCI engine processes, checks every line they send
// against the rules (chessops) and the UCI grammar, keeps the clocks, and records faults.
import { EngineProcess } from './engine.mjs';
import {
  positionFromFen, parseEngineMove, engineMoveText, repetitionKey, gameEnd, fenOf, INITIAL_FEN,
} from './rules.mjs';

const INT_FIELDS = new Set(['depth', 'seldepth', 'multipv', 'nodes', 'nps', 'hashfull', 'tbhits', 'time',
  'currmovenumber', 'cpuload', 'refutation']);

// Checks one `info` line; pos is the position the search started from. Returns an error text or null.
export function checkInfo(line, pos, chess960, multiPv) {
  const t = line.trim().split(/\s+/);
  if (t[0] !== 'info') return `not an info line: "${line}"`;
  for (let i = 1; i < t.length; i++) {
    const k = t[i];
    if (k === 'string') return null;
    if (INT_FIELDS.has(k)) {
      if (!/^\d+$/.test(t[i + 1] ?? '')) return `"${k}" needs a non-negative integer in "${line}"`;
      if (k === 'multipv' && (Number(t[i + 1]) < 1 || Number(t[i + 1]) > multiPv))
        return `multipv ${t[i + 1]} outside 1..${multiPv} in "${line}"`;
      if (k === 'hashfull' && Number(t[i + 1]) > 1000) return `hashfull above 1000 in "${line}"`;
      i++;
    } else if (k === 'score') {
      const kind = t[i + 1];
      if ((kind !== 'cp' && kind !== 'mate') || !/^-?\d+$/.test(t[i + 2] ?? ''))
        return `bad score in "${line}"`;
      i += 2;
      if (t[i + 1] === 'lowerbound' || t[i + 1] === 'upperbound') i++;
    } else if (k === 'currmove') {
      const m = parseEngineMove(pos, t[i + 1] ?? '', chess960);
      if (m.error) return `currmove: ${m.error} in "${line}"`;
      i++;
    } else if (k === 'pv') {
      if (i + 1 >= t.length) return `empty pv in "${line}"`;
      const p = pos.clone();
      for (let j = i + 1; j < t.length; j++) {
        const m = parseEngineMove(p, t[j], chess960);
        if (m.error) return `pv move ${j - i}: ${m.error} in "${line}"`;
        p.play(m.move);
      }
      return null;
    } else return `unknown info field "${k}" in "${line}"`;
  }
  return null;
}

// One side of a match: an engine process with its options.
export class Side {
  constructor({ path, name, options = {}, ponder = false, args = [] }) {
    this.path = path;
    this.args = args;
    this.name = name;
    this.options = options;
    this.ponder = ponder;
    this.proc = null;
    this.pondering = null;  // { predicted } while a `go ponder` runs
  }
}

export class Referee {
  constructor({ log = console.log } = {}) {
    this.faults = [];
    this.log = log;
    this.stats = { moves: 0, ponderhits: 0, ponderMisses: 0 };
  }

  fault(side, kind, detail) {
    const f = { engine: side ? side.name : '-', kind, detail, transcript: side?.proc?.transcript.slice(-12) ?? [] };
    this.faults.push(f);
    this.log(`FAULT [${f.engine}] ${kind}: ${detail}`);
    return f;
  }

  // Starts the engine and takes it through uci / options / isready.
  async start(side) {
    side.proc = new EngineProcess(side.path, side.name, side.args);
    side.proc.send('uci');
    if (!(await this.expect(side, (l) => l === 'uciok', 10000, 'uciok', true))) return false;
    const opts = { ...side.options };
    if (side.ponder) opts.Ponder = 'true';
    for (const [k, v] of Object.entries(opts)) side.proc.send(`setoption name ${k} value ${v}`);
    return this.ready(side);
  }

  async ready(side) {
    side.proc.send('isready');
    return this.expect(side, (l) => l === 'readyok', 30000, 'readyok', false);
  }

  // Reads until a line satisfies pred. Before uciok anything goes; later only info lines may come.
  async expect(side, pred, timeoutMs, what, handshake) {
    const deadline = Date.now() + timeoutMs;
    while (true) {
      const line = await side.proc.nextLine(deadline - Date.now());
      if (line === null) {
        if (side.proc.exited) this.fault(side, 'crash', `${side.proc.describeExit()} while waiting for ${what}`);
        else this.fault(side, 'hang', `no ${what} within ${timeoutMs} ms`);
        return false;
      }
      if (pred(line)) return true;
      if (handshake) continue;
      if (line.startsWith('info')) continue;
      this.fault(side, 'malformed', `unexpected line "${line}" while waiting for ${what}`);
    }
  }

  // Waits for the `bestmove` of a search from pos; validates every info line on the way.
  // Returns { best, ponder } (chessops moves and texts) or null after a fault.
  async awaitBestmove(side, pos, ctx, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    while (true) {
      const line = await side.proc.nextLine(deadline - Date.now());
      if (line === null) {
        if (side.proc.exited) this.fault(side, 'crash', `${side.proc.describeExit()} during a search`);
        else this.fault(side, 'hang', `no bestmove within ${timeoutMs} ms`);
        return null;
      }
      if (line.startsWith('info')) {
        const err = checkInfo(line, pos, ctx.chess960, side.options.MultiPV ? Number(side.options.MultiPV) : 1);
        if (err) this.fault(side, 'malformed info', err);
        continue;
      }
      const m = /^bestmove (\S+)(?: ponder (\S+))?$/.exec(line.trim());
      if (!m) {
        this.fault(side, 'malformed', `unexpected line "${line}" during a search`);
        continue;
      }
      const best = parseEngineMove(pos, m[1], ctx.chess960);
      if (best.error) {
        this.fault(side, 'illegal move', best.error);
        return null;
      }
      let ponder = null;
      if (m[2]) {
        const after = pos.clone();
        after.play(best.move);
        const p = parseEngineMove(after, m[2], ctx.chess960);
        if (p.error) this.fault(side, 'illegal ponder move', p.error);
        else ponder = { move: p.move, text: m[2] };
      }
      return { best: best.move, text: m[1], ponder };
    }
  }

  // No side may say anything but info between its bestmove and the next command, nor answer
  // a ponder search before stop or ponderhit. Info lines of a ponder search are checked.
  checkSilence(side, ctx = { chess960: false }) {
    for (const line of side.proc.drain()) {
      if (line.startsWith('bestmove'))
        this.fault(side, 'extra bestmove', `"${line}" ${side.pondering ? 'while pondering' : 'without a search'}`);
      else if (line.startsWith('info')) {
        if (!side.pondering) continue;
        const mpv = side.options.MultiPV ? Number(side.options.MultiPV) : 1;
        const err = checkInfo(line, side.pondering.pos, ctx.chess960, mpv);
        if (err) this.fault(side, 'malformed info', err);
      } else this.fault(side, 'malformed', `unexpected line "${line}"`);
    }
  }

  goCommand(limits, clocks, ponder) {
    const p = ponder ? ' ponder' : '';
    if (limits.nodes) return `go${p} nodes ${limits.nodes}`;
    if (limits.depth) return `go${p} depth ${limits.depth}`;
    if (limits.movetime) return `go${p} movetime ${limits.movetime}`;
    const [w, b] = clocks.map((c) => Math.max(1, Math.round(c)));
    return `go${p} wtime ${w} btime ${b} winc ${limits.inc ?? 0} binc ${limits.inc ?? 0}`;
  }

  // Stops a running ponder search and checks that exactly one bestmove answers it.
  async stopPondering(side, pos, ctx) {
    if (!side.pondering) return true;
    this.checkSilence(side, ctx);
    side.proc.send('stop');
    const r = await this.awaitBestmove(side, side.pondering.pos, ctx, 10000);
    side.pondering = null;
    return r !== null;
  }

  // Plays one game. sides[0] has White at the start position of the game.
  // Returns { result, reason } where reason explains faults as well.
  async playGame({ white, black, startFen = INITIAL_FEN, opening = [], limits, chess960 = false, maxPlies = 400 }) {
    const ctx = { chess960 };
    let pos = positionFromFen(startFen);
    const moveTexts = [];
    const counts = new Map();
    const bump = () => {
      const k = repetitionKey(pos);
      counts.set(k, (counts.get(k) ?? 0) + 1);
      return counts.get(k);
    };
    let reps = bump();
    for (const text of opening) {
      const m = parseEngineMove(pos, text, chess960);
      if (m.error) throw new Error(`opening move ${text}: ${m.error}`);
      moveTexts.push(engineMoveText(pos, m.move, chess960));
      pos.play(m.move);
      reps = bump();
    }

    const sides = { white, black };
    const clocks = [limits.time ?? 0, limits.time ?? 0];  // [white, black] in ms
    const positionCmd = (texts) =>
      `position fen ${startFen}${texts.length ? ' moves ' + texts.join(' ') : ''}`;

    for (const s of [white, black]) {
      s.pondering = null;
      s.proc.send('ucinewgame');
      if (!(await this.ready(s))) return { result: '*', reason: `${s.name} not ready` };
    }

    for (let ply = 0; ; ply++) {
      const end = gameEnd(pos, reps);
      if (end) {
        for (const s of [white, black]) await this.stopPondering(s, pos, ctx);
        return end;
      }
      if (ply >= maxPlies) {
        for (const s of [white, black]) await this.stopPondering(s, pos, ctx);
        return { result: '1/2-1/2', reason: 'adjudicated: move limit' };
      }

      const turn = pos.turn;
      const side = sides[turn];
      const ci = turn === 'white' ? 0 : 1;
      const lastText = moveTexts[moveTexts.length - 1];
      let started;

      if (side.pondering && side.pondering.predicted === lastText) {
        // The predicted move was played: the ponder search becomes the real one.
        this.checkSilence(side, ctx);
        this.stats.ponderhits++;
        side.proc.send('ponderhit');
        started = Date.now();
        side.pondering = null;
      } else {
        if (side.pondering) this.stats.ponderMisses++;
        if (side.pondering && !(await this.stopPondering(side, pos, ctx)))
          return { result: turn === 'white' ? '0-1' : '1-0', reason: `${side.name} failed to stop pondering` };
        this.checkSilence(side, ctx);
        side.proc.send(positionCmd(moveTexts));
        side.proc.send(this.goCommand(limits, clocks, false));
        started = Date.now();
      }

      const timeout = limits.time ? clocks[ci] + 10000 : (limits.timeoutMs ?? 60000);
      const answer = await this.awaitBestmove(side, pos, ctx, timeout);
      const spent = Date.now() - started;
      if (!answer) return { result: turn === 'white' ? '0-1' : '1-0', reason: `${side.name} forfeits` };

      if (limits.time) {
        clocks[ci] -= spent;
        if (clocks[ci] < 0) {
          this.fault(side, 'time loss', `used ${spent} ms with ${clocks[ci] + spent} ms left`);
          return { result: turn === 'white' ? '0-1' : '1-0', reason: `${side.name} lost on time` };
        }
        clocks[ci] += limits.inc ?? 0;
      }

      this.stats.moves++;
      moveTexts.push(engineMoveText(pos, answer.best, chess960));
      pos.play(answer.best);
      reps = bump();

      // Ponder on the predicted reply while the opponent thinks.
      if (side.ponder && answer.ponder && !gameEnd(pos, reps)) {
        const after = pos.clone();
        after.play(answer.ponder.move);
        const predicted = engineMoveText(pos, answer.ponder.move, chess960);
        side.proc.send(positionCmd([...moveTexts, predicted]));
        side.proc.send(this.goCommand(limits, clocks, true));
        side.pondering = { predicted, pos: after };
      }
    }
  }

  // A pair of games from one opening with colours exchanged. a and b are Side records.
  async playPair(a, b, game) {
    const results = [];
    for (const s of [a, b]) {
      if (!(await this.start(s))) {
        for (const t of [a, b]) if (t.proc) await t.proc.quit();
        return [{ result: '*', reason: `${s.name} did not start` }];
      }
    }
    for (const [w, bl] of [[a, b], [b, a]]) {
      const r = await this.playGame({ ...game, white: w, black: bl });
      r.white = w.name;
      r.black = bl.name;
      results.push(r);
      this.log(`  ${w.name} - ${bl.name}: ${r.result} (${r.reason})`);
      if (r.result === '*') break;
    }
    for (const s of [a, b]) {
      this.checkSilence(s);
      if (!(await s.proc.quit())) this.fault(s, 'hang', 'did not exit after quit');
      else if (s.proc.exited.code !== 0) this.fault(s, 'crash', `${s.proc.describeExit()} after quit`);
    }
    return results;
  }
}

export function faultReport(faults) {
  return faults
    .map((f) => `[${f.engine}] ${f.kind}: ${f.detail}\n    ${f.transcript.join('\n    ')}`)
    .join('\n');
}

export { fenOf };
