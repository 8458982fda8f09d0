// One UCI engine process: spawns it, reads its output line by line, and waits for
// expected lines with time limits. Every line the engine writes is kept for the report.
import { spawn } from 'node:child_process';

export class EngineProcess {
  constructor(path, name, args = []) {
    this.path = path;
    this.name = name;
    this.lines = [];       // unread lines
    this.waiter = null;    // { resolve, timer }
    this.exited = null;    // { code, signal } once the process has ended
    this.transcript = [];  // last lines both ways, for fault reports
    this.proc = spawn(path, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    this.stderr = '';
    let partial = '';
    this.proc.stdout.setEncoding('utf8');
    this.proc.stdout.on('data', (chunk) => {
      partial += chunk;
      let nl;
      while ((nl = partial.indexOf('\n')) >= 0) {
        const line = partial.slice(0, nl).replace(/\r$/, '');
        partial = partial.slice(nl + 1);
        this.record('<', line);
        this.lines.push(line);
      }
      this.wake();
    });
    this.proc.stderr.setEncoding('utf8');
    this.proc.stderr.on('data', (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-4000);
    });
    this.proc.on('exit', (code, signal) => {
      this.exited = { code, signal };
      this.wake();
    });
    this.proc.on('error', (err) => {
      this.exited = { code: null, signal: null, error: String(err) };
      this.wake();
    });
    this.proc.stdin.on('error', () => {});
  }

  record(dir, line) {
    this.transcript.push(`${dir} ${line}`);
    if (this.transcript.length > 60) this.transcript.shift();
  }

  wake() {
    if (this.waiter) {
      const w = this.waiter;
      this.waiter = null;
      clearTimeout(w.timer);
      w.resolve();
    }
  }

  send(line) {
    this.record('>', line);
    if (!this.exited) this.proc.stdin.write(line + '\n');
  }

  // The next line, or null on time-out or when the process has ended (see this.exited).
  async nextLine(timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    while (true) {
      if (this.lines.length) return this.lines.shift();
      if (this.exited) return null;
      const left = deadline - Date.now();
      if (left <= 0) return null;
      await new Promise((resolve) => {
        this.waiter = { resolve, timer: setTimeout(() => { this.waiter = null; resolve(); }, left) };
      });
    }
  }

  // Lines that arrived without being asked for (read without waiting).
  drain() {
    const l = this.lines;
    this.lines = [];
    return l;
  }

  describeExit() {
    if (!this.exited) return 'running';
    if (this.exited.error) return this.exited.error;
    return this.exited.signal ? `killed by ${this.exited.signal}` : `exit code ${this.exited.code}`;
  }

  async quit(timeoutMs = 5000) {
    if (this.exited) return true;
    this.send('quit');
    const deadline = Date.now() + timeoutMs;
    while (!this.exited && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    if (!this.exited) {
      this.proc.kill('SIGKILL');
      return false;
    }
    return true;
  }
}
